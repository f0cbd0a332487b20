// The "view" file of the configuration folder.
#include "settings/view_file.hpp"
#include "support/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace files::settings;
    ViewChoice choice = parse_view_choice(fuzz::bytes_of(data, size));
    FUZZ_CHECK(choice.view_mode == "list" || choice.view_mode == "grid");
    FUZZ_CHECK(choice.sort_order == "ascending" || choice.sort_order == "descending");
    FUZZ_CHECK(choice.sort_by == "name" || choice.sort_by == "size" || choice.sort_by == "modified" || choice.sort_by == "type");
    // What write_view_choice stores reads back as the same choice.
    FUZZ_CHECK(parse_view_choice(encode_view_choice(choice)) == choice);
    return 0;
}
