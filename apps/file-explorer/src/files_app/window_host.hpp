#pragma once

#include "command/command.hpp"
#include "controllers/controller_host.hpp"

#include "kavo_actions/actions.hpp"

#include <expected>
#include <string>

namespace files::app {

class Pane;

// What the parts of the window (input, menus, file operations, automation) may ask of the window
// beyond what a feature controller may: the pane commands act on and the one command execution
// every button, key and menu item goes through. The parts never see the window class itself, so
// that each of them stays a unit of its own.
class WindowHost : public ControllerHost {
public:
    // The pane commands act on.
    virtual Pane& active_pane() = 0;
    virtual const Pane& active_pane() const = 0;
    virtual std::expected<kavo_actions::Json, std::string> execute(const Command& command) = 0;

protected:
    ~WindowHost() = default;
};

}
