/*
 * Holds the window's status message and what it offers, and turns it into the bubble's text, the
 * control beside it and an invoke's answer. set and set_failure store a message cut to
 * k_status_limit characters and raise the serial. loaded resets the status after each listing and
 * rescans for leftovers through find_leftovers. text falls back to the item count when no message
 * is set, and update_bubble hands that text to the bubble each frame.
 */
#include "window/status_line.hpp"
#include "window/window_parts.hpp"

#include "window/window_host.hpp"
#include "i18n/catalog.hpp"
#include "i18n/plain_texts.hpp"
#include "kavo_services/utf8.hpp"
#include "pane/pane.hpp"

namespace files::app {

void StatusLine::set(std::string text, std::vector<std::string> failures)
{
    // The limit counts characters; a cut never splits a UTF-8 sequence.
    text = i18n::shown_text(std::move(text));
    text.resize(kavo_services::utf8_prefix(text, k_status_limit).size());
    m_message = std::move(text);
    // Failures alone mark the status as failed; set_failure forces the mark even when the list is
    // empty.
    m_failed = !failures.empty();
    ++m_serial;
    m_failures = std::move(failures);
    // A new message drops any leftovers notice, so button stops offering Recover until loaded
    // announces them again.
    m_leftovers_announced = false;
    m_host.mark_dirty();
}

void StatusLine::set_failure(std::string text, std::vector<std::string> failures)
{
    set(std::move(text), std::move(failures));
    // Set after set, which would leave it false for an empty failure list.
    m_failed = true;
}

void StatusLine::loaded()
{
    m_message.reset();
    m_failures.clear();
    m_leftovers_announced = false;
    find_leftovers();
    const model::FolderModel& folder = m_host.shown_folder();
    // The archive notice wins over leftovers: they are still found and kept, but
    // m_leftovers_announced stays false, so button offers no Recover.
    if (!folder.load_error() && folder.archive()) {
        m_message = i18n::t("files-archive-read-only");
    } else if (!m_leftovers.empty()) {
        m_message = i18n::t_args("files-leftovers-found", {i18n::count_arg("count", m_leftovers.size())});
        m_leftovers_announced = true;
    }
}

void StatusLine::find_leftovers()
{
    const model::FolderModel& folder = m_host.shown_folder();
    // With no candidate names from the listing there is nothing to scan, and m_leftovers ends
    // empty.
    m_leftovers = folder.leftover_names().empty() ? std::vector<fileops::Leftover>{}
                                                  : fileops::find_leftovers(folder.current_dir(), folder.leftover_names());
}

std::optional<kavo_ui::InvokeStatus> StatusLine::invoke_status() const
{
    if (!m_message)
        return std::nullopt;
    return kavo_ui::InvokeStatus{*m_message, m_failed};
}

std::string StatusLine::text() const
{
    const model::FolderModel& folder = m_host.shown_folder();
    // With no message and 12 entries, the base is the files-item-count text for 12; a selection
    // then wraps that base inside files-selected-count.
    std::string base = m_message ? *m_message : i18n::t_args("files-item-count", {i18n::count_arg("count", folder.entries().size())});
    if (folder.selection().empty())
        return base;
    return i18n::t_args("files-selected-count", {i18n::arg("base", base), i18n::count_arg("count", folder.selection().selected_count())});
}

const kavo_ui::Button* StatusLine::button(bool trash_undo_available) const
{
    // The order of the checks sets priority: failures beat Undo, which beats Recover.
    if (!m_views.bubble.visible())
        return nullptr;
    if (!m_failures.empty())
        return &m_views.details_button;
    if (trash_undo_available)
        return &m_views.undo_button;
    if (m_leftovers_announced && !m_leftovers.empty())
        return &m_views.recover_button;
    return nullptr;
}

bool StatusLine::press_lists_failures(kavo_ui::Point at, const kavo_ui::Theme& theme) const
{
    return !m_failures.empty() && m_views.bubble.visible() && m_views.bubble.bubble_rect(theme).contains(at);
}

void StatusLine::show_failures()
{
    if (m_failures.empty())
        return;
    Sheet sheet;
    sheet.title = i18n::t("files-failures-title");
    sheet.summary = i18n::t_args("files-failures-summary", {i18n::count_arg("count", m_failures.size())});
    // Copied, so the status keeps its failures for a later press.
    sheet.details = m_failures;
    m_host.open_sheet(std::move(sheet));
}

void StatusLine::recover_leftovers()
{
    if (m_leftovers.empty())
        return;
    fileops::Recovery recovery = fileops::recover_leftovers(m_host.shown_folder().current_dir(), m_leftovers);
    Outcome outcome;
    outcome.reload = true;
    // The first placed item is selected after the reload; with failures, the outcome carries them
    // so the new status can list them.
    if (!recovery.placed.empty())
        outcome.select = recovery.placed.front();
    if (recovery.failures.empty()) {
        outcome.status = i18n::t_args("files-leftovers-recovered", {i18n::count_arg("placed", recovery.placed.size()),
                                                                    i18n::count_arg("removed", recovery.removed)});
    } else {
        outcome.status = i18n::t_args("files-leftovers-recover-failed", {i18n::arg("failures", join_failures(recovery.failures))});
        outcome.failures = std::move(recovery.failures);
    }
    m_host.apply(std::move(outcome));
}

void StatusLine::update_bubble(kavo_ui::Clock::time_point now)
{
    // A status that offers to list failures or to recover leftovers stays until the user saw it.
    bool offers = !m_failures.empty() || (m_leftovers_announced && !m_leftovers.empty());
    m_views.bubble.set_held(offers, now);
    std::string text = this->text();
    // Comparing with the last text handed over keeps an unchanged status from poking the bubble
    // every frame.
    if (text == m_bubble_text)
        return;
    m_bubble_text = text;
    m_views.bubble.set_text(std::move(text));
    m_views.bubble.poke(now);
}

}
