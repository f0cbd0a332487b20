#include "main/build_root.hpp"

#include "i18n/catalog.hpp"
#include "kavo_services/app_dirs.hpp"
#include "kavo_ui/sysdirs.hpp"
#include "main/share_link.hpp"
#include "received_shares/admission.hpp"

#include <algorithm>
#include <unistd.h>

namespace files::launch {

std::optional<std::filesystem::path> config_dir() { return kavo_services::AppDirs::config("kavo-files"); }

std::filesystem::path start_folder() { return kavo_ui::sysdirs::user_home().value_or("/"); }

std::expected<std::unique_ptr<app::ExplorerWindow>, kavo_ui::LaunchError> build_root(const kavo_ui::LaunchArgs& args)
{
    const auto& raw = args.raw();
    bool share_stdin = std::find(raw.begin(), raw.end(), "--open-share-stdin") != raw.end();
    std::optional<received_shares::AdmissionOutcome> share;
    if (share_stdin) {
        auto link = read_shared_link(STDIN_FILENO);
        if (link)
            share = received_shares::admit_received_link(*link);
        else
            share = std::unexpected(i18n::t(link.error()));
    }

    auto widget = app::ExplorerWindow::create(config_dir(), start_folder());
    widget->view_choices().remember();
    if (!share) {
        if (!args.positional().empty()) {
            auto folder = folder_argument(args.positional().front());
            if (!folder)
                return std::unexpected(kavo_ui::LaunchError{folder.error()});
            widget->navigator().navigate(*folder);
        }
        return widget;
    }
    if (!*share) {
        widget->status().set(share->error());
    } else if (!(*share)->mount_location) {
        widget->status().set(i18n::t("files-received-admitted"));
    } else {
        // Navigating clears the status, so the outcome is told after it.
        widget->navigator().navigate(*(*share)->mount_location);
        widget->status().set(i18n::t((*share)->mount_ready ? "files-received-file" : "files-received-mount-starting"));
    }
    return widget;
}

}
