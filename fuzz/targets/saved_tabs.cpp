// The "tabs" file of the configuration folder.
#include "settings/tabs_file.hpp"
#include "support/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace files::settings;
    SavedTabs saved = parse_saved_tabs(fuzz::bytes_of(data, size));
    FUZZ_CHECK(saved.tabs.size() <= k_max_saved_tabs);
    FUZZ_CHECK(saved.tabs.empty() ? saved.active_tab == 0 : saved.active_tab < saved.tabs.size());
    for (const auto& tab : saved.tabs) {
        FUZZ_CHECK(!tab.panes.empty() && tab.panes.size() <= k_max_panes_per_tab);
        FUZZ_CHECK(tab.active_pane < tab.panes.size());
        for (const auto& pane : tab.panes) {
            FUZZ_CHECK(pane.folder.starts_with('/') && pane.folder.size() <= k_max_saved_path);
            FUZZ_CHECK(pane.view_mode == "list" || pane.view_mode == "grid");
        }
    }
    // What write_saved_tabs stores reads back as the same tabs.
    FUZZ_CHECK(parse_saved_tabs(encode_saved_tabs(saved)) == saved);
    return 0;
}
