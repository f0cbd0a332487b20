/*
 * Lays out, draws and handles input for a modal sheet with a title, summary, wrapped detail lines,
 * an optional list of choices, and cancel and confirm buttons. layout wraps the details into rows,
 * measures the button labels, calls sheet_geometry to size and centre the sheet, and places one
 * rect per choice. scroll_to_chosen then shifts those rects so the chosen option is visible.
 * draw_overlay and handle_event read the geometry and rects that layout stored, so layout must run
 * after the sheet or bounds change. handle_event records an outcome and the chosen index rather
 * than acting on them; accessibility exports the same state as a dialog node.
 */
#include "command/sheet.hpp"

#include "i18n/catalog.hpp"

#include <algorithm>

namespace files::app {

using namespace kavo_ui;

namespace {

// Caps how many rows add to the height; with more rows the sheet stops growing, and the extra rows
// are cut at the limit when drawn.
constexpr size_t k_counted_lines = 14;
constexpr float k_row_height = 27;
constexpr float k_text_inset = 24;  // left and right of the text column
constexpr float k_button_gap = 8;
constexpr float k_button_padding = 20;  // each side of a button's label
constexpr float k_hanging_indent = 16;  // rows a detail line continues on
constexpr float k_details_top = 90;     // below the title and the summary
constexpr float k_choice_mark = 18;     // the round mark before an option

// Clamps to 320..680 and leaves a 16-pixel margin each side. A 1000-wide window gives 648; a
// 200-wide one gives 288, wider than the window.
float sheet_width(const Rect& window) { return std::clamp(window.width(), 320.0f, 680.0f) - 32; }

}

SheetGeometry sheet_geometry(const Sheet& sheet, const Rect& window)
{
    // Without measured text, each detail line counts as one row, and the remaining metrics keep
    // their defaults.
    return sheet_geometry(sheet, window, SheetTextMetrics{sheet.details.size()});
}

SheetGeometry sheet_geometry(const Sheet& sheet, const Rect& window, const SheetTextMetrics& metrics)
{
    float width = sheet_width(window);
    // With 3 rows: 116 + 81 = 197, and 255 with buttons. The height then shrinks to fit the window
    // minus 32, but never below 180, so a 200-tall window still gets 180.
    float content = sheet.details.empty() ? 143.0f : 116.0f + k_row_height * float(std::min(metrics.detail_rows, k_counted_lines));
    bool buttons = sheet.confirm || sheet.dismiss;
    if (buttons)
        content += 58;
    float height = std::max(std::min(content, window.height() - 32), 180.0f);
    Rect r = Rect::from_xywh(window.center().x - width / 2, window.center().y - height / 2, width, height);
    // The close button is a 40×40 square 8 from the right and 6 from the top. The button rects are
    // filled in below only when the sheet has buttons.
    SheetGeometry g{r, Rect{r.right - 48, r.top + 6, r.right - 8, r.top + 46}, std::nullopt, std::nullopt, content};
    if (buttons) {
        // In a sheet too narrow for both labels the two buttons give up width in proportion.
        float confirm = metrics.confirm_width, cancel = metrics.cancel_width;
        // For example, with width 288 the room is 288 − 48 − 8 = 232. Labels of 150 and 130 scale
        // by 232/280 to about 124 and 108.
        float room = width - 2 * k_text_inset - k_button_gap;
        if (confirm + cancel > room) {
            // Clamping room at zero keeps the scaled widths from going negative.
            float scale = std::max(room, 0.0f) / (confirm + cancel);
            confirm *= scale;
            cancel *= scale;
        }
        // Buttons are 36 high and sit 16 above the sheet's bottom.
        float top = r.bottom - 16 - 36, bottom = r.bottom - 16;
        // Confirm sits at the right edge and cancel sits 8 to its left; without confirm, cancel
        // takes the right edge.
        float cancel_right = r.right - k_text_inset;
        if (sheet.confirm) {
            g.confirm_button = Rect{r.right - k_text_inset - confirm, top, r.right - k_text_inset, bottom};
            cancel_right = g.confirm_button->left - k_button_gap;
        }
        g.cancel_button = Rect{cancel_right - cancel, top, cancel_right, bottom};
    }
    return g;
}

std::vector<std::string> wrap_words(std::string_view text, const TextStyle& style, float max_width)
{
    // Text that fits is returned as one row unchanged, spaces included.
    if (text_width(text, style) <= max_width)
        return {std::string(text)};
    std::vector<std::string> rows;
    std::string row;
    size_t start = 0;
    while (start <= text.size()) {
        // Words are split at single spaces, so consecutive spaces yield empty words.
        size_t end = std::min(text.find(' ', start), text.size());
        std::string_view word = text.substr(start, end - start);
        // After the last word, end equals size and start becomes size + 1, which ends the loop.
        start = end + 1;
        if (row.empty()) {
            row = word;  // a row never starts with the space it was broken at
            continue;
        }
        std::string candidate = row + " " + std::string(word);
        if (text_width(candidate, style) <= max_width) {
            row = std::move(candidate);
            continue;
        }
        // A word that does not fit starts a new row. A single word wider than max_width still gets
        // a row of its own.
        rows.push_back(std::move(row));
        row = word;
    }
    // Guarantees at least one row.
    if (!row.empty() || rows.empty())
        rows.push_back(std::move(row));
    return rows;
}

void SheetFrame::layout(const Rect& bounds, const Theme& theme)
{
    // Rows are cleared before the null check so no stale rows survive a closed sheet.
    m_bounds = bounds;
    m_rows.clear();
    if (!m_sheet)
        return;
    SheetTextMetrics metrics;
    // Every row is wrapped to the indented width, so first rows and continued ones end alike.
    float column = sheet_width(bounds) - 2 * k_text_inset - k_hanging_indent;
    for (const auto& line : m_sheet->details) {
        bool continued = false;
        for (auto& row : wrap_words(line, theme.body, column)) {
            m_rows.push_back({std::move(row), continued});
            continued = true;
        }
    }
    // Choices count as rows too, so options also grow the sheet, within the same cap.
    metrics.detail_rows = m_rows.size() + m_sheet->choices.size();
    // Keeps the chosen index inside the current choices; with none it becomes 0.
    m_chosen = std::min(m_chosen, m_sheet->choices.empty() ? 0 : m_sheet->choices.size() - 1);
    if (m_sheet->confirm)
        metrics.confirm_width =
            std::max(metrics.confirm_width, text_width(m_sheet->confirm->label, theme.body_strong) + 2 * k_button_padding);
    if (m_sheet->confirm || m_sheet->dismiss) {
        // The dismiss label wins; otherwise the catalog's cancel text is used.
        m_cancel_label = m_sheet->dismiss ? m_sheet->dismiss->label : i18n::t("files-cancel");
        metrics.cancel_width = std::max(metrics.cancel_width, text_width(m_cancel_label, theme.body_strong) + 2 * k_button_padding);
    }
    m_geometry = sheet_geometry(*m_sheet, bounds, metrics);
    // The options follow the detail rows, one row each; as many as fit are shown, the chosen one
    // among them.
    m_choice_rects.clear();
    // Choices start right below the detail rows, at the y where draw_overlay finishes the summary.
    float top = m_geometry.sheet.top + k_details_top + k_row_height * float(m_rows.size());
    // The list ends 12 above the buttons, or 16 above the sheet's bottom when there is no confirm
    // button.
    float limit = m_geometry.confirm_button ? m_geometry.confirm_button->top - 12 : m_geometry.sheet.bottom - 16;
    // At least one choice is always counted as shown. For example, 100 pixels of room fits
    // floor(3.7) = 3.
    m_shown_choices = size_t(std::max(1.0f, std::floor((limit - top) / k_row_height)));
    // Rects are rebuilt from the current first_choice, so the option at m_first_choice lands at
    // top.
    float y = top - k_row_height * float(m_first_choice);
    for (size_t i = 0; i < m_sheet->choices.size(); ++i, y += k_row_height)
        m_choice_rects.push_back(Rect{m_geometry.sheet.left + k_text_inset - 8, y, m_geometry.sheet.right - k_text_inset + 8, y + k_row_height});
    scroll_to_chosen();
}

void SheetFrame::scroll_to_chosen()
{
    // With no visible rows there is nothing to scroll.
    if (!m_sheet || m_shown_choices == 0)
        return;
    size_t first = m_first_choice;
    // Scrolls as little as possible: a choice above the window becomes the first row, and one
    // below becomes the last. With 3 shown, first 0 and chosen 4, first becomes 2.
    if (m_chosen < first)
        first = m_chosen;
    else if (m_chosen >= first + m_shown_choices)
        first = m_chosen + 1 - m_shown_choices;
    size_t count = m_sheet->choices.size();
    // Prevents a gap after the last option; with 5 choices and 3 shown, first is at most 2.
    first = std::min(first, count > m_shown_choices ? count - m_shown_choices : 0);
    // Moving first from 0 to 2 shifts every rect by −54.
    float shift = k_row_height * (float(m_first_choice) - float(first));
    for (auto& rect : m_choice_rects)
        rect = rect.translated(0, shift);
    m_first_choice = first;
}

void SheetFrame::draw_overlay(Painter& p, const Theme& theme)
{
    if (!m_sheet)
        return;
    const auto& g = m_geometry;
    // Dims the whole window, then draws a shadow 4 pixels below the sheet.
    p.fill_rect(m_bounds, Color{0, 0, 0, 140});
    p.fill_rounded_rect(g.sheet.translated(0, 4), 14, theme.shadow);
    p.fill_rounded_rect(g.sheet, 14, theme.panel);
    p.stroke_rounded_rect(g.sheet, 14, theme.border, 1);

    // The cross is drawn inside the close button, inset by 10.
    Rect close = g.close_button.inset(10);
    Path cross;
    cross.move_to({close.left, close.top}).line_to({close.right, close.bottom});
    cross.move_to({close.right, close.top}).line_to({close.left, close.bottom});
    p.stroke_path(cross, theme.text_muted, 1.8f);

    float left = g.sheet.left + k_text_inset, right = g.sheet.right - k_text_inset;
    float y = g.sheet.top + 22;
    // The title stops 56 before the right edge so it clears the close button.
    p.draw_text({left, y, g.sheet.right - 56, y + 26}, m_sheet->title, theme.headline, theme.text,
                {HAlign::Left, VAlign::Middle, Elide::End});
    y += 34;
    p.draw_text({left, y, right, y + 22}, m_sheet->summary, theme.body, theme.text_muted, {HAlign::Left, VAlign::Middle, Elide::End});
    y += 34;
    // y is now k_details_top below the sheet's top.
    float limit = (g.confirm_button ? g.confirm_button->top - 12 : g.sheet.bottom - 16);
    {
        ClipScope clip(p, Rect{g.sheet.left, y, g.sheet.right, limit});
        for (const auto& row : m_rows) {
            // Rows past the limit are skipped; the clip cuts the one that straddles it.
            if (y > limit)
                break;
            // Only a single word wider than the column still needs cutting.
            float indent = row.continued ? k_hanging_indent : 0;
            p.draw_text({left + indent, y, right, y + k_row_height}, row.text, theme.body, theme.text,
                        {HAlign::Left, VAlign::Middle, Elide::Middle});
            y += k_row_height;
        }
        for (size_t i = 0; i < m_choice_rects.size(); ++i) {
            const Rect& row = m_choice_rects[i];
            // Only options that choice_shown accepts are drawn or hit-tested.
            if (!choice_shown(i))
                continue;
            bool chosen = i == m_chosen;
            if (chosen)
                p.fill_rounded_rect(row, 6, theme.selection);
            Rect mark = Rect::from_xywh(row.left + 8, row.center().y - k_choice_mark / 2, k_choice_mark, k_choice_mark);
            p.stroke_rounded_rect(mark, k_choice_mark / 2, chosen ? theme.accent : theme.text_muted, 1.5f);
            if (chosen)
                p.fill_rounded_rect(mark.inset(5), (k_choice_mark - 10) / 2, theme.accent);
            p.draw_text({mark.right + 10, row.top, row.right - 8, row.bottom}, m_sheet->choices[i].label, theme.body, theme.text,
                        {HAlign::Left, VAlign::Middle, Elide::Middle});
        }
    }
    if (g.cancel_button) {
        p.fill_rounded_rect(*g.cancel_button, 8, theme.surface_raised);
        p.stroke_rounded_rect(*g.cancel_button, 8, theme.border, 1);
        p.draw_text(g.cancel_button->inset(10, 0), m_cancel_label, theme.body_strong, theme.text,
                    {HAlign::Center, VAlign::Middle, Elide::End});
    }
    if (g.confirm_button) {
        // A destructive confirmation is painted in the danger colour.
        p.fill_rounded_rect(*g.confirm_button, 8, is_destructive(m_sheet->confirm->kind) ? theme.danger : theme.accent);
        p.draw_text(g.confirm_button->inset(10, 0), m_sheet->confirm->label, theme.body_strong, theme.accent_text,
                    {HAlign::Center, VAlign::Middle, Elide::End});
    }
}

bool is_destructive(ConfirmKind kind)
{
    switch (kind) {
    case ConfirmKind::PurgeEntries:
    case ConfirmKind::DeleteEntries:
    case ConfirmKind::EmptyTrash:
    case ConfirmKind::DeleteRemote:
    case ConfirmKind::RevokeGrant:
    case ConfirmKind::CloseWindow:
    case ConfirmKind::NearbyCancel: return true;
    case ConfirmKind::FreeLocalSpace:
    case ConfirmKind::RestoreVersion:
    case ConfirmKind::ResolveConflict:
    case ConfirmKind::NearbyAccept:
    case ConfirmKind::NearbyDecline:
    case ConfirmKind::NearbyRetry:
    case ConfirmKind::ChangePermissions:
    case ConfirmKind::SetPermissions:
    case ConfirmKind::OpenWithApplication: return false;
    }
    // Values outside the listed kinds count as not destructive.
    return false;
}

EventResult SheetFrame::handle_event(const Event& e)
{
    if (!m_sheet)
        return EventResult::Ignored;
    const auto& g = m_geometry;
    if (auto* pointer = std::get_if<PointerEvent>(&e)) {
        // Other pointer actions and buttons are swallowed, because the sheet is modal.
        if (pointer->action != PointerAction::Down || pointer->button != PointerButton::Primary)
            return EventResult::Handled;
        // Order matters: confirm first, then cancel only when the sheet has a dismiss. Without a
        // dismiss, cancel acts like the close button or a click outside, giving Close. Other
        // clicks inside the sheet leave the outcome unchanged.
        if (g.confirm_button && g.confirm_button->contains(pointer->position))
            m_outcome = Outcome::Confirm;
        else if (m_sheet->dismiss && g.cancel_button && g.cancel_button->contains(pointer->position))
            m_outcome = Outcome::Dismiss;
        else if (!g.sheet.contains(pointer->position) || g.close_button.contains(pointer->position)
                 || (g.cancel_button && g.cancel_button->contains(pointer->position)))
            m_outcome = Outcome::Close;
        // Runs regardless of the outcome test above; a click on a visible option makes it the
        // chosen one.
        for (size_t i = 0; i < m_choice_rects.size(); ++i)
            if (choice_shown(i) && m_choice_rects[i].contains(pointer->position))
                m_chosen = i;
        return EventResult::Handled;
    }
    if (auto* wheel = std::get_if<WheelEvent>(&e)) {
        // The wheel moves the choice, which brings the list along.
        if (wheel->dy > 0 && m_chosen > 0)
            --m_chosen;
        else if (wheel->dy < 0 && m_chosen + 1 < m_sheet->choices.size())
            ++m_chosen;
        scroll_to_chosen();
        return EventResult::Handled;
    }
    if (auto* key = std::get_if<KeyEvent>(&e)) {
        if (key->key == Key::Escape)
            m_outcome = Outcome::Close;
        else if (key->key == Key::Enter && !m_composing && m_sheet->confirm)
            m_outcome = Outcome::Confirm;
        else if (key->key == Key::Up && m_chosen > 0)
            --m_chosen;
        else if (key->key == Key::Down && m_chosen + 1 < m_sheet->choices.size())
            ++m_chosen;
        scroll_to_chosen();
        return EventResult::Handled;  // the sheet is modal
    }
    // Every other event is also consumed.
    return EventResult::Handled;
}

void SheetFrame::accessibility(std::vector<AccessNode>& out) const
{
    if (!m_sheet)
        return;
    AccessNode node;
    node.role = AccessRole::Dialog;
    node.name = m_sheet->title;
    node.bounds = m_geometry.sheet;
    std::string details;
    // Lines are joined with ". " for one spoken description.
    for (const auto& line : m_sheet->details) {
        if (!details.empty())
            details += ". ";
        details += line;
    }
    // The details are read out whether the sheet only informs or also asks (a Properties sheet
    // that offers to change permissions still tells the properties).
    if (!details.empty())
        node.description = i18n::t_args("files-a11y-panel-details", {i18n::arg("title", m_sheet->title),
                                                                    i18n::arg("summary", m_sheet->summary),
                                                                    i18n::arg("details", details)});
    // A sheet with buttons is described with its summary when it has no details, and it lists its
    // choices and buttons as children.
    if (m_sheet->confirm || m_sheet->dismiss) {
        if (details.empty())
            node.description = i18n::t_args("files-a11y-dialog-close", {i18n::arg("summary", m_sheet->summary)});
        if (!m_sheet->choices.empty()) {
            AccessNode list;
            list.role = AccessRole::List;
            for (size_t i = 0; i < m_sheet->choices.size(); ++i) {
                AccessNode option;
                option.role = AccessRole::ListItem;
                option.name = m_sheet->choices[i].label;
                // A choice without a rect from layout gets an empty Rect.
                option.bounds = i < m_choice_rects.size() ? m_choice_rects[i] : Rect{};
                option.states = i == m_chosen ? (k_state_selected | k_state_checked) : 0;
                // Positions are 1-based with the total, e.g. {2, 5}.
                option.position = std::pair{i + 1, m_sheet->choices.size()};
                option.actions = {"select"};
                list.children.push_back(std::move(option));
            }
            node.children.push_back(std::move(list));
        }
        auto button = [&](std::string name, const std::optional<Rect>& bounds) {
            AccessNode b;
            b.role = AccessRole::Button;
            b.name = std::move(name);
            b.bounds = bounds.value_or(Rect{});
            b.actions = {"press"};
            node.children.push_back(std::move(b));
        };
        // Cancel is always listed once there are buttons; if layout has not set its label, the
        // catalog's cancel text is used.
        button(m_cancel_label.empty() ? i18n::t("files-cancel") : m_cancel_label, m_geometry.cancel_button);
        if (m_sheet->confirm)
            button(m_sheet->confirm->label, m_geometry.confirm_button);
    } else if (details.empty()) {
        node.description = i18n::t_args("files-a11y-panel-details", {i18n::arg("title", m_sheet->title),
                                                                     i18n::arg("summary", m_sheet->summary), i18n::arg("details", "")});
    }
    out.push_back(std::move(node));
}

Sheet shortcuts_sheet()
{
    Sheet sheet;
    sheet.title = i18n::t("files-shortcuts-title");
    sheet.summary = i18n::t("files-shortcuts-summary");
    // Each key becomes one detail line, in this order.
    for (const char* key : {"files-shortcuts-primary", "files-shortcuts-navigate", "files-shortcuts-grid", "files-shortcuts-open",
                            "files-shortcuts-location", "files-shortcuts-new-folder", "files-shortcuts-edit", "files-shortcuts-hidden",
                            "files-shortcuts-size", "files-shortcuts-context", "files-shortcuts-close"})
        sheet.details.push_back(i18n::t(key));
    return sheet;
}

}
