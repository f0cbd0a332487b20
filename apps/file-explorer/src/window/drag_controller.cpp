/*
 * Holds the state of a drag of file paths that began in the file view. `begin` records the paths
 * and the pointer, and the setters track the hovered row, the held keys and the effect to show.
 * `effect_onto` chooses between a move and a copy, and `draw` paints a labelled pill near the
 * pointer. `end` clears all of it.
 */
#include "window/drag_controller.hpp"

#include "fileops/file_clipboard.hpp"
#include "fileops/transfer_engine.hpp"
#include "i18n/catalog.hpp"
#include "kavo_services/paths.hpp"
#include "kavo_services/utf8.hpp"

#include <algorithm>
#include <sys/stat.h>

namespace files::app {

using namespace kavo_ui;

void DragController::begin(std::vector<std::filesystem::path> paths, Point pointer)
{
    m_paths = std::move(paths);
    m_active = true;
    m_pointer = pointer;
    // This resets a target row left over from an earlier drag. The held keys and the shown effect
    // are reset only by `end`.
    m_view_target.reset();
}

void DragController::end()
{
    m_paths.clear();
    m_active = false;
    m_view_target.reset();
    m_modifiers = {};
    m_shown_effect.reset();
}

DragController::Effect DragController::effect_onto(const std::filesystem::path& target) const
{
    if (m_modifiers.primary)
        return Effect::Copy;
    if (m_modifiers.shift || m_paths.empty())
        return Effect::Move;
    // Only the first dragged item is checked, and `lstat` compares a symlink's own device rather
    // than its target's. If either call fails, the drop falls back to a move. For example, an item
    // on device 2049 dropped onto a folder on device 2050 gives a copy.
    struct stat item {}, folder {};
    if (::lstat(m_paths.front().c_str(), &item) != 0 || ::stat(target.c_str(), &folder) != 0)
        return Effect::Move;
    return item.st_dev == folder.st_dev ? Effect::Move : Effect::Copy;
}

bool DragController::set_view_target(std::optional<size_t> row)
{
    // Equal values report no change, and that includes two empty ones.
    if (row == m_view_target)
        return false;
    m_view_target = row;
    return true;
}

bool DragController::drags(const std::filesystem::path& path) const
{
    return std::find(m_paths.begin(), m_paths.end(), path) != m_paths.end();
}

std::string DragController::label() const
{
    if (m_paths.empty())
        return {};
    if (m_paths.size() == 1)
        return kavo_services::lossy_utf8(m_paths.front().filename());
    return i18n::t_args("files-drag-items", {i18n::count_arg("count", m_paths.size())});
}

void DragController::draw(Painter& p, const Theme& theme) const
{
    if (!m_active)
        return;
    std::string text = label();
    TextStyle style = theme.scaled(theme.body_strong);
    float w = text_width(text, style) + theme.px(24);
    // The pill sits 14 px right of and 10 px below the pointer and is 28 px tall. Its width is the
    // text plus 12 px of padding on each side. The shadow is the same pill shifted 2 px down.
    Rect r = Rect::from_xywh(m_pointer.x + theme.px(14), m_pointer.y + theme.px(10), w, theme.px(28));
    p.fill_rounded_rect(r.translated(0, theme.px(2)), r.height() / 2, theme.shadow);
    p.fill_rounded_rect(r, r.height() / 2, theme.accent);
    p.draw_text(r.inset(theme.px(12), 0), text, style, theme.accent_text, {HAlign::Center, VAlign::Middle, Elide::End});
    // A copy wears a plus on the items' corner, as it does everywhere on the desktop.
    if (m_shown_effect == Effect::Copy) {
        float d = theme.px(18);
        // The badge is centred on the pill's top-left corner.
        Rect badge = Rect::from_xywh(r.left - d / 2, r.top - d / 2, d, d);
        p.fill_rounded_rect(badge, d / 2, theme.surface_raised);
        p.stroke_rounded_rect(badge, d / 2, theme.accent, theme.px(1.5f));
        p.draw_text(badge, "+", style, theme.accent, {HAlign::Center, VAlign::Middle, Elide::None});
    }
}

}
