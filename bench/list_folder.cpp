// list-folder [--numbers-by-value] DIR: one folder load as the explorer does it (list, drop hidden
// names, sort by name, with numbers in names by value when asked) and the number of entries left;
// nothing per entry, so the run measures the load alone.
#include "model/listing.hpp"
#include "model/natural_order.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv)
{
    bool by_value = argc == 3 && std::string_view(argv[1]) == "--numbers-by-value";
    if (argc != 2 && !by_value) {
        std::fprintf(stderr, "usage: list-folder [--numbers-by-value] DIR\n");
        return 2;
    }
    if (by_value)
        files::model::set_number_order(files::model::NumberOrder::ByValue);
    auto listing = files::model::list_directory_sorted(argv[argc - 1], false, files::model::SortBy::Name,
                                                       files::model::SortOrder::Ascending, files::model::HiddenNames::Drop);
    if (!listing) {
        std::fprintf(stderr, "list-folder: %s\n", listing.error().text.c_str());
        return 1;
    }
    std::printf("%zu\n", listing->entries.size());
    std::fflush(stdout);
    // In the explorer the list lives on as the view's model; returning from main would add its
    // destruction (hundreds of thousands of frees), which is no part of loading a folder.
    // KAVO_BENCH_TEARDOWN=1 includes it.
    if (const char* teardown = std::getenv("KAVO_BENCH_TEARDOWN"); !teardown || *teardown != '1')
        std::_Exit(0);
    return 0;
}
