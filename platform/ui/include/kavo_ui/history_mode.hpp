#pragma once

#include "kavo_ui/launch.hpp"
#include "kavo_ui/widget.hpp"
#include "kavo_ui/widgets.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavo_ui {

// The desktop's history mode for one file: a timeline of its recorded versions, a comparison of
// the selected version with the current one, and the platform's checked restore. The application
// supplies the operations and the texts; the toolkit lays out, keeps the selection and turns
// outcomes into words.

// One version as the application describes it, its texts already localised.
struct HistoryVersionItem {
    std::string id;
    std::string action;  // what happened: "Edited", "Restored", …
    std::string person;
    std::string device;
    std::string time;
    bool head = false;        // a current head of the history
    bool current = false;     // the version the file shows now
    bool in_conflict = false; // named by an open conflict
    // Identities of the content (none: no content was recorded) and of the metadata.
    std::optional<std::string> content_identity;
    std::string metadata_identity;
    bool operator==(const HistoryVersionItem&) const = default;
};

struct HistoryPage {
    std::vector<HistoryVersionItem> versions;  // newest first
    uint64_t total_versions = 0;
    std::optional<std::string> next_after;
};

// The outcomes of a checked restore, and the one the toolkit gives an intent the platform still
// applies.
enum class HistoryOutcome {
    Applied,
    Unchanged,
    RecoveryPending,
    ReviewRequired,
    NotVisible,
    ReadOnly,
    PendingWrites,
    UnsupportedOwner,
    Unavailable,
    InvalidRequest,
    StillApplying,
};

struct HistoryRestoreResult {
    HistoryOutcome outcome = HistoryOutcome::Unavailable;
    // The platform's own words where the outcome carries some (an unsupported owner's mapping).
    std::string detail;
    // The intent the result belongs to; its result can be read again while it is applied.
    std::string intent_id;
    // The result of taking a restore back rather than of a restore.
    bool undo = false;
};

// What the history mode shows for an outcome.
std::string history_outcome_text(const HistoryRestoreResult& result);

// The file the history mode shows: one subject of the application's registration.
struct HistoryTarget {
    std::string subject;
    std::string record_id;
    std::filesystem::path path;
};

// The application's history operations. They run on the calling (UI) thread.
struct FileHistoryOperations {
    std::function<std::expected<HistoryPage, std::string>(const HistoryTarget&, std::optional<std::string> after)> read_page;
    std::function<std::string(const HistoryTarget&, const HistoryVersionItem&)> preview_content;
    // The platform's review of the history as it stands; a result when it cannot be had.
    std::function<std::expected<std::string, HistoryRestoreResult>(const HistoryTarget&)> read_review;
    std::function<HistoryRestoreResult(const HistoryTarget&, const std::string& review, const std::string& version_id)> restore;
    std::function<HistoryRestoreResult(const HistoryTarget&, const std::string& intent_id)> read_result;
    // Takes back the restore that intent applied, through the same checked review; the file's
    // earlier content comes back as a new version.
    std::function<HistoryRestoreResult(const HistoryTarget&, const std::string& review, const std::string& restore_intent)> undo_restore;
};

// The texts the history mode shows, localised by the application.
struct HistoryTexts {
    std::string title;
    std::string summary;
    std::string current_version;  // the marker of the current version
    std::string timeline_detail;
    std::string compare_title;
    std::string restore_selected;
    // Below the timeline while versions exist that it does not list: the text for how many; the
    // panel offers to load them when the platform gives a way to the next page. May be empty.
    std::function<std::string(uint64_t count)> older;
    std::function<std::string(bool same)> compare_content;
    std::function<std::string(bool same)> compare_metadata;
    std::function<std::string(size_t count)> timeline_a11y;
    std::function<std::string(const HistoryVersionItem&)> item_a11y;
    // The close button's name and the words for an outcome; the toolkit's English when unset.
    std::string close;
    std::function<std::string(const HistoryRestoreResult&)> outcome;
    // The button that takes the last restore back; the toolkit's English when unset.
    std::string undo_restore;
};

// The application's history source: its registration, its operations and the file shown.
class FileHistorySource {
public:
    static FileHistorySource open(const HistoryRegistration& registration, FileHistoryOperations operations);

    // Targets a file as one of the registration's subjects; false for a subject it does not list.
    bool set_target(HistoryTarget target);
    const std::optional<HistoryTarget>& target() const { return m_target; }
    const FileHistoryOperations& operations() const { return m_operations; }

private:
    FileHistorySource(HistoryRegistration registration, FileHistoryOperations operations)
        : m_registration(std::move(registration)), m_operations(std::move(operations))
    {
    }

    HistoryRegistration m_registration;
    FileHistoryOperations m_operations;
    std::optional<HistoryTarget> m_target;
};

// The history mode's panel, laid out over the area its owner gives it (the content column).
// Keys: Up and Down move through the timeline (Down past its last row loads older versions),
// Home and End to its ends, Enter restores the selected version, Tab and Shift+Tab move the
// focus between the timeline and the panel's buttons, Escape closes.
class HistoryPanel : public Widget {
public:
    HistoryPanel(HistoryTexts texts, std::shared_ptr<FileHistorySource> source);

    // Reads the first page of the target's history and selects the current version (or the
    // newest). A version id selects that one instead, when listed.
    void load(std::optional<std::string> select = std::nullopt);
    // Reads the next page of older versions below those listed; false when there is none or it
    // cannot be read (its error shows then).
    bool load_older();
    bool has_older() const { return m_page.next_after.has_value(); }
    void select(size_t index);
    std::optional<size_t> selected() const { return m_selected; }
    const std::vector<HistoryVersionItem>& versions() const { return m_page.versions; }
    // The previews of the selected and the current version, as the application gave them.
    const std::string& selected_preview() const { return m_selected_preview; }
    const std::string& current_preview() const { return m_current_preview; }
    // Restores the selected version through the checked restore; the outcome's text shows. An
    // intent the platform is still applying is read again from sync() until it has an outcome.
    void restore_selected();
    // Takes back the restore this panel applied last, while nothing else was restored since; the
    // button for it shows from the restore's outcome on.
    void undo_restore();
    bool can_undo() const { return m_undoable.has_value(); }
    const std::optional<HistoryRestoreResult>& last_outcome() const { return m_outcome; }
    bool restore_pending() const { return m_recheck_at.has_value(); }
    // Presses one of the panel's buttons by its id (automation); false for an id it has not or
    // a button that is disabled or not shown.
    bool activate_control(std::string_view id);
    // Whether a restore made a new version since the last call (the owner shows the file anew).
    bool take_restored() { return std::exchange(m_restored, false); }
    // Whether the user asked to close the panel since the last call.
    bool take_close_request() { return std::exchange(m_close_requested, false); }

    void sync(const FrameContext&) override;
    std::optional<Clock::time_point> next_deadline() const override { return m_recheck_at; }
    void layout(const Rect& bounds, const Theme&) override;
    EventResult handle_event(const Event&) override;
    void accessibility(std::vector<AccessNode>&) const override;
    bool take_paint_dirty() override { return std::exchange(m_paint_dirty, false); }

    // How long the panel waits before it reads again the result of an intent still applied.
    static constexpr std::chrono::milliseconds k_recheck_interval{500};

protected:
    void draw_contents(Painter&, const Theme&) override;

private:
    enum class Focus { Timeline, Older, Restore, Undo, Close };

    std::optional<size_t> current_index() const;
    void refresh_previews();
    Rect row_rect(size_t index) const;
    size_t visible_rows() const;
    uint64_t older_count() const;
    std::string older_text() const;
    void settle(HistoryRestoreResult outcome);
    void move_focus(bool forward);
    void set_focus(Focus focus);
    Button* focused_button();

    HistoryTexts m_texts;
    std::shared_ptr<FileHistorySource> m_source;
    HistoryPage m_page;
    std::string m_load_error;
    std::optional<size_t> m_selected;
    std::string m_selected_preview;
    std::string m_current_preview;
    std::optional<HistoryRestoreResult> m_outcome;
    std::optional<Clock::time_point> m_recheck_at;
    // The intent of the restore an undo would take back, and whether the request out is an undo.
    std::optional<std::string> m_undoable;
    bool m_undoing = false;
    Button m_restore;
    Button m_undo;
    Button m_close;
    Button m_older;
    Focus m_focus = Focus::Timeline;
    // The first timeline row shown: the list scrolls to keep the selected row in view.
    size_t m_first_row = 0;
    Rect m_panel;
    Rect m_timeline;
    Rect m_older_row;
    Rect m_detail;
    float m_row_height = 0;
    bool m_close_requested = false;
    bool m_restored = false;
    bool m_paint_dirty = false;
};

}
