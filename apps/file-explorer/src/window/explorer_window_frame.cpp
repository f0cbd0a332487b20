/*
 * Answers what the frame loop asks of the window once layout is done: it paints the shell and then
 * the overlays, builds the accessibility tree from the same parts, reports and clears paint and
 * structure changes, and gives the earliest moment the window must wake. Painting reads state
 * other parts keep, such as the rename field, the drag and the running jobs. Apart from the bubble
 * update and the status button's layout during painting, these calls only read state and take
 * change flags.
 */
#include "window/explorer_window.hpp"

#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"
#include "window/observer_snapshot.hpp"

#include <algorithm>

namespace files::app {

using namespace kavo_ui;

// What every frame asks of the window once it is laid out: drawing, the accessibility tree,
// what changed and when the next frame is due.

void ExplorerWindow::draw_contents(Painter& p, const Theme& theme)
{
    // The bubble is brought to the current time before the shell paints, so a fading bubble is
    // drawn at this frame's opacity.
    m_status.update_bubble(m_services.now());
    m_views.shell.draw(p, theme);
}

void ExplorerWindow::draw_overlay(Painter& p, const Theme& theme)
{
    // Each layer paints over the ones before it, so this order is the stacking order, with the
    // open overlays last and on top. The rename field is clipped to the list's viewport, so a row
    // scrolled half out of view does not spill it outside the list.
    if (m_files.renaming_index()) {
        ClipScope clip(p, pane().scroll().viewport());
        m_files.rename_input().draw(p, theme);
    }
    m_views.shell.draw_overlay(p, theme);
    if (auto* button = m_services.status_button()) {
        Rect bubble = m_views.bubble.bubble_rect(theme);
        float w = button->measure(0, theme).width;
        // The button is laid out anew each frame, 8 theme pixels right of the bubble and as tall
        // as it, and it fades with the bubble's opacity.
        button->layout(Rect::from_xywh(bubble.right + theme.px(8), bubble.top, w, bubble.height()), theme);
        OpacityScope fade(p, m_views.bubble.opacity());
        button->draw(p, theme);
    }
    m_jobs.progress().draw(p, theme);
    m_input.drag().draw(p, theme);
    m_controllers.versions.draw(p, theme, m_views.shell.content_rect());
    m_input.preview().draw_overlay(p, theme);
    m_overlays.draw_overlay(p, theme);
}

void ExplorerWindow::accessibility(std::vector<AccessNode>& out) const
{
    AccessNode window;
    window.role = AccessRole::Window;
    window.name = i18n::t("files-a11y-activity");
    window.value = i18n::t_args("files-a11y-current-folder", {i18n::arg("path", kavo_services::lossy_utf8(pane().folder().current_dir()))});
    window.bounds = m_bounds;
    if (pane().loading())
        window.states |= k_state_busy;
    m_views.shell.accessibility(window.children);
    std::string path = kavo_services::lossy_utf8(pane().folder().current_dir());
    // Loading is checked first, so while a folder loads only the busy status is reported, even if
    // an earlier load error is still held.
    if (pane().loading()) {
        AccessNode loading;
        loading.role = AccessRole::Status;
        loading.name = i18n::t_args("files-loading-folder", {i18n::arg("path", path)});
        loading.states = k_state_busy;
        window.children.push_back(std::move(loading));
    } else if (pane().load_error()) {
        AccessNode error;
        error.role = AccessRole::Status;
        // The reason alone: the text around it already says that the folder could not be opened.
        error.name = i18n::t_args("files-a11y-load-error", {i18n::arg("error", *pane().folder().load_error())});
        // The retry button becomes a child of the error node, so it is announced together with the
        // reason.
        pane().retry_button().accessibility(error.children);
        window.children.push_back(std::move(error));
    }
    if (m_files.renaming_index())
        m_files.rename_input().accessibility(window.children);
    if (auto* button = m_status.button(m_files.trash().undo_available()))
        button->accessibility(window.children);
    m_jobs.progress().accessibility(window.children);
    if (m_input.drag().active()) {
        AccessNode drag;
        drag.role = AccessRole::Status;
        // The drag node names the effect the drag currently shows, copy or move, together with the
        // dragged items' label.
        bool copy = m_input.drag().shown_effect() == DragController::Effect::Copy;
        drag.name = i18n::t_args(copy ? "files-a11y-drag-copy" : "files-a11y-drag-move", {i18n::arg("what", m_input.drag().label())});
        window.children.push_back(std::move(drag));
    }
    m_controllers.versions.accessibility(window.children);
    m_input.preview().accessibility(window.children);
    m_overlays.accessibility(window.children);
    out.push_back(std::move(window));
}

nlohmann::ordered_json ExplorerWindow::observer_snapshot() const { return build_snapshot(*this); }

bool ExplorerWindow::take_structure_dirty()
{
    // A resize of the shell is turned into a change before the flag is taken, so this same call
    // reports it.
    if (m_views.shell.take_resized())
        m_services.mark_dirty();
    return m_services.take_structure_dirty();
}

bool ExplorerWindow::take_paint_dirty()
{
    // Each part's flag is taken with a non-short-circuiting |=, so every part clears its flag on
    // this call even when an earlier part already reported a change.
    bool shell = m_views.shell.take_paint_dirty();
    shell |= m_files.rename_input().take_paint_dirty();
    shell |= m_overlays.take_paint_dirty();
    shell |= m_jobs.progress().take_paint_dirty();
    for (auto& shown : m_tabs.active().panes)
        shell |= shown->columns().take_changed();
    return m_services.take_paint_dirty() || shell;
}

std::optional<Clock::time_point> ExplorerWindow::next_deadline() const
{
    // A watched folder tells of its changes itself; only one the kernel cannot watch is polled.
    auto deadline = Clock::time_point::max();
    for (const auto& shown : m_tabs.active().panes)
        if (shown->folder().polled())
            deadline = std::min(deadline, shown->next_poll_at());
    if (auto bubble = m_views.bubble.next_deadline())
        deadline = std::min(deadline, *bubble);
    // Progress moves while jobs run; a few redraws a second show it.
    if (!m_jobs.manager().idle())
        deadline = std::min(deadline, m_services.now() + std::chrono::milliseconds(100));
    if (auto records = m_controllers.search.next_deadline())
        deadline = std::min(deadline, *records);
    if (auto history = m_controllers.versions.next_deadline())
        deadline = std::min(deadline, *history);
    if (auto nearby = m_controllers.nearby.next_deadline())
        deadline = std::min(deadline, *nearby);
    // No source set a deadline, so none is returned rather than the largest time point.
    if (deadline == Clock::time_point::max())
        return std::nullopt;
    return deadline;
}

bool ExplorerWindow::wants_animation_frame() const
{
    // A hidden spinner never asks for frames, even when its animation would run.
    return m_views.bubble.wants_animation_frame() || std::ranges::any_of(m_tabs.active().panes, [](const auto& shown) {
               return shown->spinner().visible() && shown->spinner().wants_animation_frame();
           });
}

void ExplorerWindow::visit_children(const std::function<void(Widget&)>& fn)
{
    // Children are visited shell first, then the progress strip, then whatever overlays are open.
    fn(m_views.shell);
    fn(m_jobs.progress());
    m_overlays.visit_open(fn);
}

}
