#include "files_app/file_explorer_widget.hpp"

#include <algorithm>
#include <cmath>

namespace files::app {

using namespace kavo_ui;

namespace {

// Pictures are decoded for the window's size: the largest side they can be drawn at.
int preview_side(const Rect& bounds) { return int(std::ceil(std::max(bounds.width(), bounds.height()))); }

}

bool FileExplorerWidget::open_preview()
{
    auto focused = pane().folder().selection().focused();
    if (!focused || *focused >= pane().folder().entries().size())
        return false;
    preview_entry_at(*focused);
    return true;
}

void FileExplorerWidget::preview_entry_at(size_t index)
{
    m_preview_entries_version = pane().folder().entries_version();
    m_preview.show(pane().folder().entries()[index], preview_side(m_bounds));
    m_preview.layout(m_bounds, m_theme);
    mark_dirty();
}

EventResult FileExplorerWidget::route_to_preview(const Event& e)
{
    auto handled = m_preview.handle_event(e);
    const auto focused = pane().folder().selection().focused();
    const size_t count = pane().folder().entries().size();
    switch (handled.intent) {
    case QuickPreview::Intent::None: break;
    case QuickPreview::Intent::Close:
        m_preview.close();
        mark_dirty();
        break;
    case QuickPreview::Intent::Previous:
    case QuickPreview::Intent::Next: {
        if (count == 0)
            break;
        // The focus moves in the view beneath, and the preview follows it.
        size_t at = focused.value_or(0);
        bool next = handled.intent == QuickPreview::Intent::Next;
        size_t target = next ? std::min(at + 1, count - 1) : (at > 0 ? at - 1 : 0);
        if (target == at && focused)
            break;
        move_focus(target, false);
        preview_entry_at(target);
        break;
    }
    case QuickPreview::Intent::PreviousPage:
    case QuickPreview::Intent::NextPage:
        if (m_preview.content())
            m_preview.show_page(m_preview.content()->page + (handled.intent == QuickPreview::Intent::NextPage ? 1 : -1));
        mark_dirty();
        break;
    case QuickPreview::Intent::OpenWith: {
        // The entry's menu, at the button, offers Open With and the applications for its type.
        Rect button = m_preview.open_with_button();
        m_preview.close();
        if (focused)
            pane().folder().selection().set_selected({*focused});
        open_context_menu({button.left, button.bottom});
        mark_dirty();
        break;
    }
    }
    return handled.result;
}

void FileExplorerWidget::sync_preview()
{
    if (!m_preview.is_open())
        return;
    if (m_preview.sync() || m_preview.counting())
        mark_dirty();
    // The shown entry may leave its folder while it is shown (deleted, renamed, moved away).
    if (pane().folder().entries_version() == m_preview_entries_version)
        return;
    m_preview_entries_version = pane().folder().entries_version();
    const auto& entries = pane().folder().entries();
    const auto& path = m_preview.entry()->path;
    bool present = std::any_of(entries.begin(), entries.end(), [&](const model::DirectoryEntry& e) { return e.path == path; });
    if (!present) {
        m_preview.mark_gone();
        mark_dirty();
    }
}

}
