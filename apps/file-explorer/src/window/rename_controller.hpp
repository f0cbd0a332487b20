#pragma once

#include "command/outcome.hpp"
#include "model/folder_model.hpp"

#include "kavo_ui/text_input.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace files::app {

// The inline name field over one entry: opened on it, it follows the entry by path (a refresh
// may move it), commits on Enter or a press elsewhere and closes on Escape.
class RenameController {
public:
    RenameController();

    void open(const model::DirectoryEntry& entry);
    void close();
    bool is_open() const { return m_target.has_value(); }
    // The row the field covers now, if the entry is still listed.
    std::optional<size_t> index(const model::FolderModel& folder) const;
    kavo_ui::TextInput& input() { return m_input; }
    const kavo_ui::TextInput& input() const { return m_input; }

    // Renames the entry to what was typed. A failure keeps the field open with the text, so it
    // can be corrected.
    Outcome commit(const model::FolderModel& folder);

    // The rename the field asks for: the entry and the name, the bytes the user did not edit
    // kept; none when the field is not over an entry or the name is unchanged.
    struct Request {
        std::filesystem::path path;
        std::string name;
    };
    std::optional<Request> request(const model::FolderModel& folder) const;
    // Carries a rename out; safe on any thread.
    static Outcome perform(const Request& request);
    // Lets the window take a commit over (true: it renames later, the field closes now), for a
    // rename that has to wait for a job holding the item.
    void set_defer(std::function<bool(const Request&)> defer) { m_defer = std::move(defer); }

    // Events while the field is open. A press outside it commits and is left to the window;
    // a plain character the field did not take comes back as Ignored, to be typed as text.
    struct Handled {
        kavo_ui::EventResult result;
        std::optional<Outcome> outcome;
    };
    Handled handle_event(const kavo_ui::Event& e, const model::FolderModel& folder);

private:
    kavo_ui::TextInput m_input;
    std::function<bool(const Request&)> m_defer;
    std::optional<std::filesystem::path> m_target;
};

}
