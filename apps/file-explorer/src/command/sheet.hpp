#pragma once

#include <nlohmann/json.hpp>

#include "kavo_ui/widgets.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace files::app {

// What confirming a sheet does; the Part of Files that opens the sheet fills the data its
// command needs.
enum class ConfirmKind { PurgeEntries, DeleteEntries, EmptyTrash, FreeLocalSpace, RevokeGrant, RestoreVersion, ResolveConflict, CloseWindow, DeleteRemote, NearbyAccept, NearbyDecline, NearbyRetry, NearbyCancel,
                         ChangePermissions, SetPermissions, OpenWithApplication };

// Whether confirming loses something that no undo brings back (or cuts off another person or
// a running operation): only those confirm buttons are drawn in the danger colour.
bool is_destructive(ConfirmKind kind);

struct ConfirmAction {
    ConfirmKind kind;
    std::string label;  // the confirm button's text
    std::vector<std::filesystem::path> paths;
    std::optional<std::array<uint8_t, 16>> id;
    std::optional<std::pair<std::array<uint8_t, 16>, std::array<uint8_t, 16>>> ids;
    bool remember = false;
    // Which of the sheet's numbered options this is (a permission choice).
    size_t option = 0;
    // The desktop id of the application an Open With choice opens the file with.
    std::string application = {};
};

// One information panel or confirmation, texts already localised.
struct Sheet {
    std::string title;
    std::string summary;
    std::vector<std::string> details;
    std::optional<ConfirmAction> confirm;
    // Options listed below the details, one of them chosen (at first `chosen`); with them,
    // confirming runs the chosen option's action and the confirm button only names the step.
    std::vector<ConfirmAction> choices;
    size_t chosen = 0;
    // What the second button does instead of closing the sheet, labelled with its label. Escape and
    // the close button still only close.
    std::optional<ConfirmAction> dismiss;
    nlohmann::ordered_json extra;  // the opening Part's own state for the panel
};

struct SheetGeometry {
    kavo_ui::Rect sheet;
    kavo_ui::Rect close_button;
    std::optional<kavo_ui::Rect> confirm_button;
    std::optional<kavo_ui::Rect> cancel_button;  // beside the confirm button, whenever there is one, or a dismiss action
    float content_height;
};

// What the frame measured of a sheet's texts: the rows its detail lines take once wrapped to the
// text column, and the widths its two buttons need for their labels.
struct SheetTextMetrics {
    size_t detail_rows = 0;
    float confirm_width = 160;
    float cancel_width = 112;
};

// Width: the window width clamped to 320…680, less 32. Height: 143 without detail lines, else
// 116 + 27 per row (at most 14 rows counted), plus 58 for a confirm action; then at most the
// window height less 32 and at least 180. Centred in the window. Without metrics every detail
// line is one row and the buttons have their smallest widths.
SheetGeometry sheet_geometry(const Sheet& sheet, const kavo_ui::Rect& window);
SheetGeometry sheet_geometry(const Sheet& sheet, const kavo_ui::Rect& window, const SheetTextMetrics& metrics);

// The text cut into rows no wider than max_width, at spaces only: a no-break space holds its
// neighbours together, and a word wider than a row gets a row of its own.
std::vector<std::string> wrap_words(std::string_view text, const kavo_ui::TextStyle& style, float max_width);

// Draws the open sheet over a scrim and turns input into outcomes.
class SheetFrame final : public kavo_ui::Widget {
public:
    enum class Outcome { Close, Confirm, Dismiss };

    void set_sheet(const Sheet* sheet)
    {
        if (sheet != m_sheet)
            m_first_choice = 0;
        m_sheet = sheet;
    }
    // The option chosen among the sheet's choices.
    size_t chosen() const { return m_chosen; }
    void choose(size_t index)
    {
        m_chosen = index;
        scroll_to_chosen();
    }
    // Whether an option is in view (a long list shows the options around the chosen one).
    bool choice_shown(size_t index) const { return index >= m_first_choice && index < m_first_choice + m_shown_choices; }
    void set_composing(bool composing) { m_composing = composing; }
    std::optional<Outcome> take_outcome() { return std::exchange(m_outcome, std::nullopt); }
    const SheetGeometry& geometry() const { return m_geometry; }
    // The detail lines as drawn, wrapped to the sheet's width; the rows a line continues on are
    // indented under its first.
    struct DetailRow {
        std::string text;
        bool continued = false;
    };
    const std::vector<DetailRow>& detail_rows() const { return m_rows; }

    void layout(const kavo_ui::Rect& bounds, const kavo_ui::Theme&) override;
    void draw_overlay(kavo_ui::Painter&, const kavo_ui::Theme&) override;
    kavo_ui::EventResult handle_event(const kavo_ui::Event&) override;
    void accessibility(std::vector<kavo_ui::AccessNode>&) const override;

private:
    const Sheet* m_sheet = nullptr;
    SheetGeometry m_geometry{};
    std::vector<DetailRow> m_rows;
    void scroll_to_chosen();

    std::vector<kavo_ui::Rect> m_choice_rects;
    // More options than fit scroll: the first one shown, and how many are shown.
    size_t m_first_choice = 0;
    size_t m_shown_choices = 0;
    size_t m_chosen = 0;
    std::string m_cancel_label;
    bool m_composing = false;
    std::optional<Outcome> m_outcome;
};

// The keyboard shortcuts sheet.
Sheet shortcuts_sheet();

}
