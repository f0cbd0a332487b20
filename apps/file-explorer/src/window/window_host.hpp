#pragma once

#include "command/command.hpp"
#include "controllers/controller_host.hpp"

#include "kavo_actions/actions.hpp"
#include "kavo_ui/widgets.hpp"

#include <expected>
#include <string>

namespace files::app {

class CommandRunner;
class FileOperations;
class InputRouter;
class MenuController;
class Navigator;
class Pane;
class PlacesController;
class StatusLine;
class ViewChoices;
class WindowJobs;

// What the parts of the window (input, menus, file operations, automation, navigation) may ask of
// the window beyond what a feature controller may: the pane commands act on, the one command
// execution every button, key and menu item goes through, and the other parts. The parts never
// see the window class itself, so that each of them stays a unit of its own.
class WindowHost : public ControllerHost {
public:
    // The pane commands act on.
    virtual Pane& active_pane() = 0;
    virtual const Pane& active_pane() const = 0;
    virtual std::expected<kavo_actions::Json, std::string> execute(const Command& command) = 0;

    // The parts of the window.
    virtual CommandRunner& commands() = 0;
    virtual StatusLine& status_line() = 0;
    virtual FileOperations& files() = 0;
    virtual const FileOperations& files() const = 0;
    virtual ViewChoices& view_choices() = 0;
    virtual Navigator& navigator() = 0;
    virtual PlacesController& places() = 0;
    virtual MenuController& menus() = 0;
    virtual InputRouter& input() = 0;
    virtual WindowJobs& window_jobs() = 0;

    // Lays the window out at once, in the bounds and theme it has (a press must meet the geometry
    // of the list it lands on).
    virtual void lay_out_now() = 0;
    // Something changed that needs a redraw but no new layout.
    virtual void mark_paint_dirty() = 0;

    // The control beside the status, when the status offers one: Details for failures it counts,
    // Undo after a move to Trash, Recover when interrupted operations left data here.
    kavo_ui::Button* status_button();

protected:
    ~WindowHost() = default;
};

}
