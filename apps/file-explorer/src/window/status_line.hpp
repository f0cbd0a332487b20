#pragma once

#include "fileops/leftovers.hpp"
#include "window/explorer_views.hpp"

#include "kavo_ui/window_client.hpp"
#include "kavo_ui/widgets.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace files::app {

class WindowHost;

inline constexpr size_t k_status_limit = 512;

// The window's status: the message in the bubble (or the item count), whether it tells of a
// failure, and what it offers beside its text: the failures it counts, the leftovers of
// interrupted operations found in the shown folder.
class StatusLine {
public:
    StatusLine(WindowHost& host, ExplorerViews& views) : m_host(host), m_views(views) {}

    // A status that counts failures keeps each of them ("path: reason") for the sheet that
    // lists them.
    void set(std::string text, std::vector<std::string> failures = {});
    // A status that tells of a failure; scripts that invoked the command see it as one.
    void set_failure(std::string text, std::vector<std::string> failures = {});
    // The message goes; the item count shows again.
    void clear() { m_message.reset(); }
    // After the shown folder listed anew: every load clears the status; a folder inside an
    // archive says that it is read-only, one that holds leftovers says so.
    void loaded();

    const std::optional<std::string>& message() const { return m_message; }
    // Counts the statuses set, so that an invocation knows whether it set one.
    uint64_t serial() const { return m_serial; }
    // The status as an invoke's answer.
    std::optional<kavo_ui::InvokeStatus> invoke_status() const;
    bool lists_failures() const { return !m_failures.empty(); }
    bool found_leftovers() const { return !m_leftovers.empty(); }
    // The status line: the message or the item count, with the selection count.
    std::string text() const;

    // The control beside the status, when it offers one: Details for failures it counts, Undo
    // after a move to Trash, Recover when interrupted operations left data here.
    const kavo_ui::Button* button(bool trash_undo_available) const;
    kavo_ui::Button* button(bool trash_undo_available)
    {
        return const_cast<kavo_ui::Button*>(std::as_const(*this).button(trash_undo_available));
    }
    // Whether a press at this point lands on a bubble that lists failures.
    bool press_lists_failures(kavo_ui::Point at, const kavo_ui::Theme& theme) const;
    // Looks for leftovers of interrupted operations among the names the last listing read.
    void find_leftovers();
    void show_failures();
    void recover_leftovers();
    // Hands the bubble its text for this frame; a new text pokes it.
    void update_bubble(kavo_ui::Clock::time_point now);

private:
    WindowHost& m_host;
    ExplorerViews& m_views;
    std::optional<std::string> m_message;
    bool m_failed = false;
    uint64_t m_serial = 0;
    std::vector<std::string> m_failures;
    std::vector<fileops::Leftover> m_leftovers;
    // The status says that this folder holds leftovers.
    bool m_leftovers_announced = false;
    // The bubble shows this text.
    std::string m_bubble_text;
};

}
