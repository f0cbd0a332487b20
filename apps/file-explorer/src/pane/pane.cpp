/*
 * Holds one folder view: the folder model, path bar, file view and its scroll area, and a
 * placeholder with a retry button and spinner. The model's state is turned into one of three body
 * modes. Retry clicks go to the shared request queue as command::Retry. Polls are spaced by
 * poll_interval according to the listing's size, and follow_changes applies watched changes,
 * moving the pane when its folder moves or is deleted.
 */
#include "pane/pane.hpp"

#include "i18n/catalog.hpp"

namespace files::app {

using namespace std::chrono_literals;

Pane::Pane(std::filesystem::path start_folder, command::RequestQueueHandle requests, model::FolderSources sources)
    : m_folder(std::move(start_folder), std::move(sources))
    , m_path_bar(requests)
    , m_file_view(requests)
    , m_scroll(m_file_view)
    , m_spinner(28)
    , m_retry_button("files.retry", i18n::t("files-try-again"))
    , m_body(m_scroll, m_placeholder)
{
    // The lambda keeps its own copy of the queue handle, so the click pushes to the queue the pane
    // was built with.
    m_retry_button.set_on_click([requests] { requests->push(command::Retry{}); });
    m_retry_button.set_kind(kavo_ui::Button::Kind::Accent);
}

std::optional<std::string> Pane::load_error() const
{
    if (!m_folder.load_error())
        return std::nullopt;
    return i18n::t_args("files-directory-read-failed", {i18n::arg("error", *m_folder.load_error())});
}

void Pane::show_placeholder(const std::optional<Placeholder>& placeholder)
{
    using Mode = PaneBody::Mode;
    // Empty folders and an empty Trash show the placeholder over the view. Loading and load errors
    // show the placeholder alone.
    bool empty_listing = placeholder && (placeholder->kind == PlaceholderKind::EmptyFolder || placeholder->kind == PlaceholderKind::EmptyTrash);
    m_body.set_mode(!placeholder ? Mode::View : empty_listing ? Mode::PlaceholderOverView : Mode::Placeholder);
    if (!placeholder) {
        m_spinner.set_visible(false);
        return;
    }
    using kavo_ui::Icon;
    // The icon is a warning for LoadError, none while Loading, the Trash for EmptyTrash, and a
    // folder for any other kind.
    m_placeholder.set(placeholder->kind == PlaceholderKind::LoadError ? std::optional(Icon::Warning)
                      : placeholder->kind == PlaceholderKind::Loading ? std::nullopt
                      : placeholder->kind == PlaceholderKind::EmptyTrash ? std::optional(Icon::Trash)
                                                                         : std::optional(Icon::Folder),
                      placeholder->title, placeholder->detail);
    // Only a load error offers the retry button, and only Loading shows the spinner as busy.
    m_placeholder.set_action(placeholder->kind == PlaceholderKind::LoadError ? &m_retry_button : nullptr);
    m_spinner.set_visible(placeholder->kind == PlaceholderKind::Loading);
    m_placeholder.set_busy(placeholder->kind == PlaceholderKind::Loading ? &m_spinner : nullptr);
}

bool Pane::take_poll_due(kavo_ui::Clock::time_point now)
{
    if (!m_folder.polled() || now < m_next_poll_at)
        return false;
    // The next interval depends on the current entry count: 1000 entries schedule the next poll 3
    // s later.
    m_next_poll_at = now + poll_interval(m_folder.entries().size());
    return true;
}

Pane::Followed Pane::follow_changes()
{
    auto applied = m_folder.apply_watched();
    using Folder = model::FolderChanges::Folder;
    Followed followed;
    followed.changed = applied.changed;
    followed.leftovers_changed = applied.leftovers_changed;
    if (applied.folder == Folder::Moved) {
        m_folder.relocate(applied.moved_to, true);
        followed.relocated = true;
    } else if (applied.folder == Folder::Deleted) {
        // The path is copied before relocate changes current_dir, so `deleted` reports the folder
        // that vanished.
        auto gone = m_folder.current_dir();
        // A deleted folder moves the pane to its nearest existing ancestor, passing false where a
        // move passes true.
        m_folder.relocate(nearest_folder(gone.parent_path()), false);
        followed.relocated = true;
        followed.deleted = std::move(gone);
    }
    return followed;
}

// Climbs parents until a directory is found or the path has no relative part left. An error counts
// as "not a directory". With only /a existing, /a/b/c gives /a.
std::filesystem::path nearest_folder(std::filesystem::path path)
{
    std::error_code error;
    while (path.has_relative_path() && !std::filesystem::is_directory(path, error))
        path = path.parent_path();
    return path;
}

// Because of the short-circuit, the model refreshes only when a poll is due, and the schedule
// advances even when the refresh returns false.
bool Pane::poll_if_due(kavo_ui::Clock::time_point now) { return take_poll_due(now) && m_folder.refresh_silently(); }

kavo_ui::Clock::duration poll_interval(size_t n)
{
    // The bounds are exclusive: 511 entries poll every 750 ms, 512 every 3 s, and 20000 or more
    // every 30 s.
    if (n < 512)
        return 750ms;
    if (n < 4096)
        return 3s;
    if (n < 20000)
        return 12s;
    return 30s;
}

}
