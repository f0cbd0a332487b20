#pragma once

#include "command/outcome.hpp"
#include "command/sheet.hpp"
#include "jobs/invoke_tracker.hpp"
#include "jobs/job_manager.hpp"
#include "jobs/operation_gate.hpp"
#include "model/folder_model.hpp"

#include "kavo_actions/actions.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace files::app {

// What a feature controller may ask of the window it serves, and all it knows of it: a status,
// an outcome applied, a sheet, the folder of the active pane, the invokes waiting for work, the
// gate that lets one remote operation or service request run at a time. The window implements
// it; a controller never sees the window itself.
class ControllerHost {
public:
    virtual void set_status(std::string text) = 0;
    virtual void set_failure(std::string text, std::vector<std::string> failures = {}) = 0;
    virtual void apply(Outcome outcome) = 0;
    virtual void open_sheet(Sheet sheet) = 0;
    virtual void close_sheet() = 0;
    virtual const std::optional<Sheet>& sheet() const = 0;
    // The folder the active pane shows: its entries and selection.
    virtual model::FolderModel& shown_folder() = 0;
    virtual const model::FolderModel& shown_folder() const = 0;
    virtual jobs::InvokeTracker& invokes() = 0;
    // The status the window shows now, as an invoke's answer.
    virtual std::optional<kavo_ui::InvokeStatus> current_invoke_status() const = 0;
    virtual jobs::OperationGate& operations() = 0;
    // The window lays itself out again in its next frame.
    virtual void mark_dirty() = 0;
    // Lists the shown folder again, keeping its selection, unless a name field or a drag holds
    // its rows (they would lose the entry they follow).
    virtual void refresh_shown_folder() = 0;
    // After the shown folder listed anew (its generation was `generation_before`): what every
    // load clears and announces.
    virtual void loaded(uint64_t generation_before) = 0;
    // The inline name field on this entry of the shown folder.
    virtual void open_rename(size_t index) = 0;
    // The folder shown before, as the Back button goes.
    virtual void go_back() = 0;
    // Runs `work` as a job: on a worker, its Finish back on the window's thread. Quick work that
    // nothing running touches is done at once.
    virtual jobs::JobId start_job(std::string title, jobs::JobClaims claims, jobs::Work work, bool quick = false) = 0;
    // Selects what an operation placed in the shown folder, so that the next step acts on it.
    virtual void select_placed(const std::vector<std::filesystem::path>& placed) = 0;
    // Selects what a job made and opens its name for editing, unless the user went elsewhere or
    // is busy with something else meanwhile.
    virtual void offer_name_of_created(const std::filesystem::path& folder, const std::filesystem::path& created) = 0;
    // Opens the folder holding `path` in the active pane and selects and focuses it there.
    virtual void reveal(const std::filesystem::path& path) = 0;
    // Opens a folder, or a browsable archive, in the active pane.
    virtual std::expected<kavo_actions::Json, std::string> open_location(const std::filesystem::path& location) = 0;

protected:
    ~ControllerHost() = default;
};

}
