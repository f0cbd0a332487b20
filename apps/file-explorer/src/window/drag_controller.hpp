#pragma once

#include "command/outcome.hpp"
#include "window/trash_controller.hpp"

#include "kavo_ui/events.hpp"
#include "kavo_ui/painter.hpp"
#include "kavo_ui/theme.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace files::app {

// A drag of entries that started in the file view: what is dragged, where the pointer is, the
// folder row it would drop onto, and the drop itself.
class DragController {
public:
    void begin(std::vector<std::filesystem::path> paths, kavo_ui::Point pointer);
    void end();
    bool active() const { return m_active; }
    const std::vector<std::filesystem::path>& paths() const { return m_paths; }
    void move_pointer(kavo_ui::Point p) { m_pointer = p; }
    // The folder row of the file view the items would move into; true when it changed.
    bool set_view_target(std::optional<size_t> row);
    std::optional<size_t> view_target() const { return m_view_target; }
    // Whether a path is one of the dragged items (a folder is no target for itself).
    bool drags(const std::filesystem::path& path) const;
    // The dragged item's name, or the count of several.
    std::string label() const;

    // What a drop does: Primary held copies, Shift held moves, and without either the items move
    // within their file system and are copied to another one, as users know it from every file
    // manager. Decided anew as the pointer and the keys change.
    enum class Effect { Move, Copy };
    void set_modifiers(kavo_ui::Modifiers modifiers) { m_modifiers = modifiers; }
    Effect effect_onto(const std::filesystem::path& target) const;
    // The effect the badge shows, for the target under the pointer.
    void set_shown_effect(std::optional<Effect> effect) { m_shown_effect = effect; }
    std::optional<Effect> shown_effect() const { return m_shown_effect; }

    void draw(kavo_ui::Painter& p, const kavo_ui::Theme& theme) const;

private:
    std::vector<std::filesystem::path> m_paths;
    bool m_active = false;
    kavo_ui::Point m_pointer;
    std::optional<size_t> m_view_target;
    kavo_ui::Modifiers m_modifiers;
    std::optional<Effect> m_shown_effect;
};

}
