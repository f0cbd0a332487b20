#include "files_app/file_explorer_widget.hpp"

#include "i18n/catalog.hpp"

namespace files::app {

using kavo_actions::Json;

namespace {

constexpr std::string_view k_running = "Running remote file operation…";

}

FileExplorerWidget::Invoked FileExplorerWidget::invoke_remote(const kavo_ui::ActionInvocation& call, bool account_action)
{
    Json payload = call.payload;
    if (account_action && payload.is_object() && payload.contains("operation") && payload["operation"].is_string()) {
        std::string operation = payload["operation"];
        if (operation == "details" || operation == "reauthenticate") {
            if (!payload.contains("account") || !payload["account"].is_string())
                return std::unexpected("missing remote account id");
            m_remote.refresh_accounts();
            const auto* row = m_remote.account(payload["account"].get<std::string>());
            if (!row)
                return std::unexpected("remote account is no longer available");
            open_sheet(remote_account_sheet(*row));
            return Json(nullptr);
        }
    }
    // The name asked for when the action was invoked.
    kavo_actions::ActionArgs args(call.args);
    if (auto value = args.text("value"); value && payload.is_object())
        payload["name"] = *value;
    if (auto refused = start_remote(payload, call.effect_class, account_action))
        return std::unexpected(*refused);
    return Json(nullptr);
}

std::optional<std::string> FileExplorerWidget::start_remote(const Json& payload, std::optional<int> effect_class, bool account_action)
{
    std::filesystem::path local = browsing_remote() ? m_remote_local_folder : current_dir();
    if (auto refused = m_remote.start(payload, effect_class, account_action, std::move(local), m_operations))
        return refused;
    set_status(std::string(k_running));
    mark_dirty();
    return std::nullopt;
}

void FileExplorerWidget::browse_remote(const remote::RemoteUrl& folder)
{
    const auto& browsing = m_remote.browsing();
    if (!browsing)
        return;
    Json payload{{"account", browsing->account.id.value()}, {"operation", "browse"}, {"target", folder.text()}};
    if (auto refused = start_remote(payload, k_folder_class, false))
        set_failure(*refused);
}

void FileExplorerWidget::take_finished_remote_operation()
{
    auto result = m_remote.take();
    if (!result)
        return;
    mark_dirty();
    std::optional<std::string> change_status = std::exchange(m_remote_change_status, std::nullopt);
    if (auto error = result->error()) {
        set_failure(std::string(remote::remote_error_text(*error)));
        return;
    }
    if (result->request.operation != remote::Operation::Browse) {
        set_status(*result->text);
        // The folder shown lists the change, and the listing keeps its status; a download or a
        // change elsewhere leaves the folder alone.
        const auto& browsing = m_remote.browsing();
        bool changed_here = result->request.operation != remote::Operation::Download && browsing_remote() && browsing
                         && result->folder && browsing->folder.same_place(*result->folder);
        if (changed_here) {
            m_remote_change_status = *result->text;
            browse_remote(browsing->folder);
        }
        return;
    }
    m_remote.show(*result);
    const auto& browsing = m_remote.browsing();
    if (!browsing)
        return;
    if (!browsing_remote())
        m_remote_local_folder = current_dir();
    uint64_t before = m_folder.listing_generation();
    m_folder.present(RemoteController::location_of(*browsing, browsing->folder), RemoteController::rows_of(*browsing));
    loaded(before);
    if (change_status)
        set_status(std::move(*change_status));
}

bool FileExplorerWidget::show_remote_listing(const RemoteController::AccountRow& row, std::vector<remote::RemoteEntry> entries)
{
    if (!m_remote.present_account(row, std::move(entries)))
        return false;
    const auto& browsing = *m_remote.browsing();
    if (!browsing_remote())
        m_remote_local_folder = current_dir();
    uint64_t before = m_folder.listing_generation();
    m_folder.present(RemoteController::location_of(browsing, browsing.folder), RemoteController::rows_of(browsing));
    loaded(before);
    return true;
}

bool FileExplorerWidget::navigate_remote(const std::filesystem::path& location)
{
    if (!RemoteController::is_remote_location(location))
        return false;
    if (auto folder = m_remote.folder_at(location)) {
        browse_remote(*folder);
        return true;
    }
    // An account's own location (a row of the sidebar) opens its root.
    std::string account = location.native().substr(RemoteController::k_location_prefix.size());
    if (auto refused = start_remote(Json{{"account", account}, {"operation", "browse"}}, k_folder_class, false))
        set_failure(*refused);
    return true;
}

bool FileExplorerWidget::go_up_remote()
{
    if (!browsing_remote())
        return false;
    const auto& browsing = m_remote.browsing();
    if (!browsing || browsing->folder.same_place(browsing->root))
        go_back();
    else if (auto parent = browsing->folder.parent())
        browse_remote(*parent);
    return true;
}

}
