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
    FUZZ_CHECK(choice.numbers == "text" || choice.numbers == "value");
    FUZZ_CHECK(choice.folders.size() <= k_max_folder_choices);
    for (const auto& [path, folder] : choice.folders) {
        FUZZ_CHECK(path.starts_with('/') && path.size() <= k_max_folder_path);
        FUZZ_CHECK(choice.for_folder(path) == folder);
    }
    if (choice.window)
        FUZZ_CHECK(choice.window->first >= k_window_sides.first && choice.window->second <= k_window_sides.second);
    if (choice.sidebar_width)
        FUZZ_CHECK(*choice.sidebar_width >= k_sidebar_widths.first && *choice.sidebar_width <= k_sidebar_widths.second);
    // What write_view_choice stores reads back as the same choice.
    FUZZ_CHECK(parse_view_choice(encode_view_choice(choice)) == choice);
    return 0;
}
