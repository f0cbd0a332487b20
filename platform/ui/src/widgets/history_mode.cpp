/*
 * Shows and restores earlier versions of a file. history_outcome_text turns a restore result into
 * a message. FileHistorySource pairs a registration with callback operations and only accepts a
 * target whose subject is registered. HistoryPanel is a modal panel with a paged timeline from
 * read_page, a side-by-side preview of the selected and current versions, and restore, undo, close
 * and load-older buttons. Restores and undos read a review first, then call the operation; settle
 * records the result, schedules sync to read it again while the platform is still applying it, and
 * reloads the timeline once something was applied.
 */
#include "kavo_ui/history_mode.hpp"

#include "kavo_ui/text.hpp"

#include <algorithm>

namespace kavo_ui {

// An outcome outside the listed cases falls out of the switch to the same text as Unavailable.
std::string history_outcome_text(const HistoryRestoreResult& result)
{
    switch (result.outcome) {
    case HistoryOutcome::Applied: return result.undo ? "The restore was undone" : "The version was restored as a new version";
    case HistoryOutcome::Unchanged: return "The file already has this content; nothing was changed";
    case HistoryOutcome::RecoveryPending: return "An earlier restore is still being recovered; try again shortly";
    case HistoryOutcome::ReviewRequired: return "The history changed since it was shown; review it again";
    case HistoryOutcome::NotVisible: return "The file is no longer visible here";
    case HistoryOutcome::ReadOnly: return "The file cannot be changed here";
    case HistoryOutcome::PendingWrites: return "Changes to the file are still being written; try again shortly";
    case HistoryOutcome::UnsupportedOwner:
        return result.detail.empty() ? "The filesystem has no checked restore mapping for this content owner" : result.detail;
    case HistoryOutcome::Unavailable: return "Restoring versions is unavailable right now";
    case HistoryOutcome::InvalidRequest: return "The restore request was refused as invalid";
    case HistoryOutcome::StillApplying: return "The restore is still being applied";
    }
    return "Restoring versions is unavailable right now";
}

FileHistorySource FileHistorySource::open(const HistoryRegistration& registration, FileHistoryOperations operations)
{
    return FileHistorySource(registration, std::move(operations));
}

// On an unregistered subject the previous target is kept and false is returned.
bool FileHistorySource::set_target(HistoryTarget target)
{
    bool listed = std::any_of(m_registration.subjects.begin(), m_registration.subjects.end(),
                              [&](const HistorySubjectKind& kind) { return kind.id == target.subject; });
    if (!listed)
        return false;
    m_target = std::move(target);
    return true;
}

// The undo and close texts fall back to English when empty; the older button starts without a
// label, which load sets. The click handlers capture this panel's address.
HistoryPanel::HistoryPanel(HistoryTexts texts, std::shared_ptr<FileHistorySource> source)
    : m_texts(std::move(texts))
    , m_source(std::move(source))
    , m_restore("kavo.history.restore", m_texts.restore_selected)
    , m_undo("kavo.history.undo", m_texts.undo_restore.empty() ? std::string("Undo Restore") : m_texts.undo_restore)
    , m_close("kavo.history.close", "×")
    , m_older("kavo.history.older", "")
{
    m_restore.set_kind(Button::Kind::Accent);
    m_restore.set_on_click([this] { restore_selected(); });
    m_undo.set_on_click([this] { undo_restore(); });
    m_close.set_kind(Button::Kind::Flat);
    m_close.set_accessible_name(m_texts.close.empty() ? std::string("Close") : m_texts.close);
    m_close.set_on_click([this] { m_close_requested = true; });
    m_older.set_kind(Button::Kind::Flat);
    // Example: 20 versions listed, a page adds 20 more, so row 20, the first new one, is selected.
    m_older.set_on_click([this] {
        size_t listed = m_page.versions.size();
        if (load_older() && m_page.versions.size() > listed)
            select(listed);
    });
}

// Every piece of view state is reset first, which also lets select() below run for the same index
// as before. The first page is read with no cursor; on failure the timeline stays empty and the
// error replaces the summary.
void HistoryPanel::load(std::optional<std::string> select_id)
{
    m_page = {};
    m_load_error.clear();
    m_selected.reset();
    m_outcome.reset();
    m_recheck_at.reset();
    m_first_row = 0;
    const auto& target = m_source->target();
    if (!target || !m_source->operations().read_page) {
        m_paint_dirty = true;
        return;
    }
    auto page = m_source->operations().read_page(*target, std::nullopt);
    if (!page)
        m_load_error = page.error();
    else
        m_page = std::move(*page);
    // Preference: the row matching select_id, the last such row if several match, then the current
    // version, then the first row.
    std::optional<size_t> chosen;
    for (size_t i = 0; select_id && i < m_page.versions.size(); ++i)
        if (m_page.versions[i].id == *select_id)
            chosen = i;
    if (!chosen)
        chosen = current_index();
    if (!chosen && !m_page.versions.empty())
        chosen = 0;
    if (chosen)
        select(*chosen);
    // The label follows the new count; focus leaves the older button when it is no longer shown.
    m_older.set_label(older_text());
    if (m_focus == Focus::Older && !has_older())
        set_focus(Focus::Timeline);
    m_paint_dirty = true;
}

// Returns false without reading when there is no cursor; a failed read keeps the rows already
// listed and shows the error.
bool HistoryPanel::load_older()
{
    const auto& target = m_source->target();
    if (!target || !m_page.next_after || !m_source->operations().read_page)
        return false;
    auto page = m_source->operations().read_page(*target, m_page.next_after);
    m_paint_dirty = true;
    if (!page) {
        m_load_error = page.error();
        return false;
    }
    m_load_error.clear();
    // A version listed already (the history grew while it was paged) keeps its row.
    bool current_listed = current_index().has_value();
    for (auto& v : page->versions) {
        bool listed = std::any_of(m_page.versions.begin(), m_page.versions.end(), [&](const auto& known) { return known.id == v.id; });
        if (listed)
            continue;
        if (current_listed)
            v.current = false;
        m_page.versions.push_back(std::move(v));
    }
    // The total is never below the rows actually listed.
    m_page.total_versions = std::max<uint64_t>(page->total_versions, m_page.versions.size());
    // A cursor that does not move on would read the same page for ever.
    m_page.next_after = page->next_after != m_page.next_after ? page->next_after : std::nullopt;
    m_older.set_label(older_text());
    if (!m_page.next_after && m_focus == Focus::Older)
        set_focus(Focus::Timeline);
    return true;
}

std::optional<size_t> HistoryPanel::current_index() const
{
    for (size_t i = 0; i < m_page.versions.size(); ++i)
        if (m_page.versions[i].current)
            return i;
    return std::nullopt;
}

// Out-of-range and unchanged selections do nothing, so previews are not read again.
void HistoryPanel::select(size_t index)
{
    if (index >= m_page.versions.size() || m_selected == index)
        return;
    m_selected = index;
    // Scrolls the least needed to show the row. Example: first row 0, 5 visible rows, index 7
    // makes the first row 3, showing rows 3..7.
    size_t rows = visible_rows();
    if (index < m_first_row)
        m_first_row = index;
    else if (rows && index >= m_first_row + rows)
        m_first_row = index + 1 - rows;
    refresh_previews();
    // Restore needs a version that is not current and has a content identity; restore_selected
    // checks the same.
    m_restore.set_enabled(!m_page.versions[index].current && m_page.versions[index].content_identity.has_value());
    m_paint_dirty = true;
}

// Previews are cleared first so a missing target, operation or selection shows no old text.
void HistoryPanel::refresh_previews()
{
    m_selected_preview.clear();
    m_current_preview.clear();
    const auto& target = m_source->target();
    const auto& preview = m_source->operations().preview_content;
    if (!target || !preview || !m_selected)
        return;
    m_selected_preview = preview(*target, m_page.versions[*m_selected]);
    // When the current version is the selected one its preview is reused instead of read twice.
    if (auto current = current_index())
        m_current_preview = *current == *m_selected ? m_selected_preview : preview(*target, m_page.versions[*current]);
}

void HistoryPanel::restore_selected()
{
    const auto& target = m_source->target();
    const auto& ops = m_source->operations();
    if (!target || !m_selected || !ops.read_review || !ops.restore)
        return;
    const auto& version = m_page.versions[*m_selected];
    if (version.current || !version.content_identity)
        return;
    // A failed review is passed on as the outcome itself, so its error is shown like a refused
    // restore.
    auto review = ops.read_review(*target);
    m_undoing = false;
    settle(review ? ops.restore(*target, *review, version.id) : review.error());
}

void HistoryPanel::undo_restore()
{
    const auto& target = m_source->target();
    const auto& ops = m_source->operations();
    // Undo waits while an earlier result is still being read again.
    if (!target || !m_undoable || m_recheck_at || !ops.read_review || !ops.undo_restore)
        return;
    auto review = ops.read_review(*target);
    m_undoing = true;
    settle(review ? ops.undo_restore(*target, *review, *m_undoable) : review.error());
}

// m_undoing was set by the caller and marks the outcome as an undo.
void HistoryPanel::settle(HistoryRestoreResult outcome)
{
    m_paint_dirty = true;
    // Any earlier recheck is dropped; a recheck is scheduled again only for a still-applying
    // result with an intent id and a read_result operation.
    m_recheck_at.reset();
    // The platform holds the intent and applies it still: its result is read again later.
    if (outcome.outcome == HistoryOutcome::StillApplying && !outcome.intent_id.empty() && m_source->operations().read_result)
        m_recheck_at = Clock::now() + k_recheck_interval;
    m_outcome = std::move(outcome);
    m_outcome->undo = m_undoing;
    // An applied restore can be taken back; an applied undo leaves nothing to take back.
    if (m_outcome->outcome == HistoryOutcome::Applied)
        m_undoable = m_undoing || m_outcome->intent_id.empty() ? std::nullopt : std::optional(m_outcome->intent_id);
    // Focus moves off the undo button once it is hidden.
    if (m_focus == Focus::Undo && !can_undo())
        set_focus(Focus::Timeline);
    // Outcomes other than Applied leave m_undoable as it was.
    if (m_outcome->outcome == HistoryOutcome::Applied || m_outcome->outcome == HistoryOutcome::Unchanged) {
        // The restore is a new version: the timeline reads it, and the outcome stays said.
        auto said = m_outcome;
        // load() clears m_outcome, so the result is copied out first and put back after.
        load();
        m_outcome = said;
        m_restored = said->outcome == HistoryOutcome::Applied;
    }
}

// Runs on each frame but does nothing until the recheck time; m_outcome is set whenever
// m_recheck_at is, since settle sets both.
void HistoryPanel::sync(const FrameContext& ctx)
{
    if (!m_recheck_at || ctx.now < *m_recheck_at)
        return;
    const auto& target = m_source->target();
    if (!target) {
        m_recheck_at.reset();
        return;
    }
    // read_result existed when settle scheduled this recheck.
    auto result = m_source->operations().read_result(*target, m_outcome->intent_id);
    if (result.outcome == HistoryOutcome::StillApplying) {
        m_recheck_at = ctx.now + k_recheck_interval;
        return;
    }
    // The intent id is carried over so an Applied result read here still makes the restore
    // undoable.
    if (result.intent_id.empty())
        result.intent_id = m_outcome->intent_id;
    settle(std::move(result));
}

// Activates a button by its id as a click would, refusing disabled buttons and buttons that are
// not shown; returns whether one was activated.
bool HistoryPanel::activate_control(std::string_view id)
{
    Button* buttons[] = {&m_restore, &m_undo, &m_close, &m_older};
    for (Button* button : buttons)
        if (button->id() == id) {
            if (!button->enabled() || (button == &m_older && !has_older()) || (button == &m_undo && !can_undo()))
                return false;
            button->activate();
            return true;
        }
    return false;
}

// Exactly one button, or none for the timeline, shows focus.
void HistoryPanel::set_focus(Focus focus)
{
    m_focus = focus;
    m_older.set_focused(focus == Focus::Older);
    m_restore.set_focused(focus == Focus::Restore);
    m_undo.set_focused(focus == Focus::Undo);
    m_close.set_focused(focus == Focus::Close);
    m_paint_dirty = true;
}

// Tab goes from the timeline to Load older (when there are older versions), Restore (when the
// selected version can be restored) and Close, and round again.
void HistoryPanel::move_focus(bool forward)
{
    const Focus order[] = {Focus::Timeline, Focus::Older, Focus::Restore, Focus::Undo, Focus::Close};
    auto reachable = [&](Focus f) {
        return f == Focus::Timeline || f == Focus::Close || (f == Focus::Older && has_older()) || (f == Focus::Restore && m_restore.enabled())
            || (f == Focus::Undo && can_undo());
    };
    // Example: at Timeline going forward with no older pages, restore disabled and nothing to
    // undo, Older, Restore and Undo are skipped and Close is focused; backward from Timeline the
    // search starts at Close.
    size_t at = size_t(std::find(std::begin(order), std::end(order), m_focus) - std::begin(order));
    for (size_t step = 1; step <= std::size(order); ++step) {
        Focus next = order[(at + (forward ? step : std::size(order) - step)) % std::size(order)];
        if (reachable(next)) {
            set_focus(next);
            return;
        }
    }
}

Rect HistoryPanel::row_rect(size_t index) const
{
    // Rows above the first visible one get a negative offset and lie above the timeline.
    float row = float(index) - float(m_first_row);
    return Rect::from_xywh(m_timeline.left, m_timeline.top + m_row_height * row, m_timeline.width(), m_row_height);
}

uint64_t HistoryPanel::older_count() const
{
    uint64_t listed = m_page.versions.size();
    // Example: total 120 with 40 listed gives 80; total 40 with 40 listed but a next-page cursor
    // gives 1.
    uint64_t missing = m_page.total_versions > listed ? m_page.total_versions - listed : 0;
    // A page that names a next one has something below it, whatever its count says.
    return has_older() ? std::max<uint64_t>(missing, 1) : missing;
}

std::string HistoryPanel::older_text() const
{
    uint64_t count = older_count();
    // Empty when nothing is left out or no formatter is given; callers use the empty text to show
    // nothing.
    return count && m_texts.older ? m_texts.older(count) : std::string();
}

size_t HistoryPanel::visible_rows() const
{
    if (m_row_height <= 0 || m_timeline.height() <= 0)
        return 0;
    // At least one row whenever the timeline has any height, even one shorter than a row. Example:
    // height 230 at 46 per row gives 5.
    return std::max<size_t>(1, size_t(m_timeline.height() / m_row_height));
}

void HistoryPanel::layout(const Rect& bounds, const Theme& theme)
{
    m_bounds = bounds;
    m_panel = bounds.inset(theme.px(16));
    float header = theme.px(64);
    // Example: a panel 800 wide gives a 336 timeline; narrow panels stop at 220 and wide ones at
    // 380.
    float timeline_width = std::clamp(m_panel.width() * 0.42f, theme.px(220), theme.px(380));
    float older = theme.px(36);
    m_timeline = Rect{m_panel.left + theme.px(12), m_panel.top + header, m_panel.left + timeline_width, m_panel.bottom - theme.px(12) - older};
    m_older_row = Rect{m_timeline.left, m_timeline.bottom, m_timeline.right, m_timeline.bottom + older};
    m_detail = Rect{m_timeline.right + theme.px(16), m_panel.top + header, m_panel.right - theme.px(12), m_panel.bottom - theme.px(12)};
    m_row_height = theme.px(46);
    // A taller or shorter panel shows more or fewer rows; the selected one stays in view.
    if (auto selected = m_selected; selected && visible_rows()) {
        // Same scrolling rule as select(), applied because the number of visible rows may have
        // changed.
        m_first_row = std::min(m_first_row, *selected);
        if (*selected >= m_first_row + visible_rows())
            m_first_row = *selected + 1 - visible_rows();
    }
    // Older label width is capped so the button stays inside its row after the 18 px indent.
    float older_width = std::min(m_older.measure(0, theme).width, m_older_row.width() - theme.px(18));
    m_older.layout(Rect::from_xywh(m_older_row.left + theme.px(18), m_older_row.top + theme.px(4), older_width, theme.px(28)), theme);
    Size close = m_close.measure(0, theme);
    m_close.layout(Rect::from_xywh(m_panel.right - theme.px(40), m_panel.top + theme.px(10), std::max(close.width, theme.px(28)), theme.px(28)), theme);
    Size restore = m_restore.measure(0, theme);
    m_restore.layout(Rect::from_xywh(m_detail.left, m_detail.bottom - theme.px(32), restore.width, theme.px(32)), theme);
    Size undo = m_undo.measure(0, theme);
    // Placed after the restore button's layout, whose new bounds it reads.
    m_undo.layout(Rect::from_xywh(m_restore.bounds().right + theme.px(8), m_restore.bounds().top, undo.width, theme.px(32)), theme);
}

void HistoryPanel::draw_contents(Painter& p, const Theme& theme)
{
    p.fill_rounded_rect(m_panel.translated(0, theme.px(2)), theme.radius, theme.shadow);
    p.fill_rounded_rect(m_panel, theme.radius, theme.panel);
    p.stroke_rounded_rect(m_panel, theme.radius, theme.border, 1);
    TextLayout left{HAlign::Left, VAlign::Middle, Elide::End};
    p.draw_text(Rect{m_panel.left + theme.px(16), m_panel.top + theme.px(10), m_panel.right - theme.px(48), m_panel.top + theme.px(32)},
                m_texts.title, theme.scaled(theme.title), theme.text, left);
    std::string summary = m_load_error.empty() ? m_texts.summary : m_load_error;
    p.draw_text(Rect{m_panel.left + theme.px(16), m_panel.top + theme.px(34), m_panel.right - theme.px(16), m_panel.top + theme.px(52)},
                summary, theme.scaled(theme.small), theme.text_muted, left);
    m_close.draw(p, theme);

    // The timeline, newest first: a marker for heads and conflicts, what happened and by whom,
    // then where and when.
    {
        // The clip cuts the last row where it runs past the timeline bottom.
        ClipScope clip(p, m_timeline);
        // Rows are drawn from the first visible one until a row starts below the timeline.
        for (size_t i = m_first_row; i < m_page.versions.size(); ++i) {
            Rect row = row_rect(i);
            if (row.top > m_timeline.bottom)
                break;
            const auto& v = m_page.versions[i];
            if (m_selected == i)
                p.fill_rounded_rect(row.inset(0, theme.px(2)), theme.px(6), theme.selection);
            Point dot{row.left + theme.px(12), row.center().y};
            Color marker = v.in_conflict ? theme.danger : v.head ? theme.accent : theme.text_muted;
            Rect mark = Rect::from_xywh(dot.x - theme.px(4), dot.y - theme.px(4), theme.px(8), theme.px(8));
            p.fill_rounded_rect(mark, theme.px(4), marker);
            // The connector runs from under this marker toward the next row's marker; the last row
            // has none.
            if (i + 1 < m_page.versions.size())
                p.draw_line({dot.x, mark.bottom + theme.px(2)}, {dot.x, row.bottom + theme.px(18)}, theme.border, 1);
            float text_left = row.left + theme.px(26);
            std::string headline = v.action + " · " + v.person;
            if (v.current)
                headline += " · " + m_texts.current_version;
            p.draw_text(Rect{text_left, row.top + theme.px(4), row.right - theme.px(8), row.top + theme.px(24)}, headline,
                        theme.scaled(theme.body_strong), theme.text, left);
            // The time tells versions apart, so it stays whole and a long device name gives way.
            Rect where{text_left, row.top + theme.px(24), row.right - theme.px(8), row.bottom - theme.px(4)};
            TextStyle small = theme.scaled(theme.small);
            std::string when = " · " + v.time;
            // The device name gets the width left after the time's text and is elided from its
            // end.
            std::string device = elide_text(v.device, small, std::max(0.0f, where.width() - text_width(when, small)), Elide::End);
            p.draw_text(where, device + when, small, theme.text_muted, left);
        }
    }
    // Older versions: a button when the platform pages them, else how many the timeline leaves out.
    if (has_older())
        m_older.draw(p, theme);
    else if (std::string older = older_text(); !older.empty())
        p.draw_text(m_older_row.inset(theme.px(26), 0), older, theme.scaled(theme.small), theme.text_muted, left);

    // The comparison of the selected version with the current one.
    float y = m_detail.top;
    auto line = [&](const std::string& text, const TextStyle& style, Color color) {
        p.draw_text(Rect{m_detail.left, y, m_detail.right, y + theme.px(20)}, text, theme.scaled(style), color, left);
        y += theme.px(22);
    };
    // With no selection a hint is shown instead of the comparison.
    if (!m_selected) {
        line(m_texts.timeline_detail, theme.body, theme.text_muted);
    } else {
        const auto& chosen = m_page.versions[*m_selected];
        auto current = current_index();
        line(m_texts.compare_title, theme.body_strong, theme.text);
        // Content and metadata lines appear only when a current version is listed and both
        // formatters are given.
        if (current && m_texts.compare_content && m_texts.compare_metadata) {
            const auto& now = m_page.versions[*current];
            line(m_texts.compare_content(chosen.content_identity == now.content_identity), theme.body, theme.text);
            line(m_texts.compare_metadata(chosen.metadata_identity == now.metadata_identity), theme.body, theme.text);
        }
        y += theme.px(6);
        // Side by side: the selected version's text on the left, the current one's on the right.
        float bottom = m_restore.bounds().top - theme.px(40);
        // The space between the boxes and the restore button is left for the outcome line.
        float middle = m_detail.left + m_detail.width() / 2;
        Rect boxes[2] = {Rect{m_detail.left, y, middle - theme.px(6), bottom}, Rect{middle + theme.px(6), y, m_detail.right, bottom}};
        const std::string* texts[2] = {&m_selected_preview, &m_current_preview};
        // A box with no height left is skipped.
        for (int b = 0; b < 2; ++b) {
            if (boxes[b].height() <= 0)
                continue;
            p.fill_rounded_rect(boxes[b], theme.px(6), theme.surface);
            ClipScope clip(p, boxes[b].inset(theme.px(8)));
            float ty = boxes[b].top + theme.px(8);
            std::string_view rest = *texts[b];
            // One line per 18 px until the box's bottom padding; the rest of the preview is not
            // drawn, and each line is elided at its end.
            while (ty < boxes[b].bottom - theme.px(8)) {
                size_t nl = rest.find('\n');
                p.draw_text(Rect{boxes[b].left + theme.px(8), ty, boxes[b].right - theme.px(8), ty + theme.px(18)}, rest.substr(0, nl),
                            theme.scaled(theme.small), theme.text, left);
                ty += theme.px(18);
                if (nl == std::string_view::npos)
                    break;
                rest.remove_prefix(nl + 1);
            }
        }
    }
    // A formatter in the texts replaces the default outcome messages.
    if (m_outcome)
        p.draw_text(Rect{m_detail.left, m_restore.bounds().top - theme.px(30), m_detail.right, m_restore.bounds().top - theme.px(8)},
                    (m_texts.outcome ? m_texts.outcome(*m_outcome) : history_outcome_text(*m_outcome)), theme.scaled(theme.body), theme.text, left);
    m_restore.draw(p, theme);
    if (can_undo())
        m_undo.draw(p, theme);
}

EventResult HistoryPanel::handle_event(const Event& e)
{
    // Undo and older buttons get events only while they are shown, matching drawing.
    if (m_close.handle_event(e) == EventResult::Handled || m_restore.handle_event(e) == EventResult::Handled
        || (can_undo() && m_undo.handle_event(e) == EventResult::Handled)
        || (has_older() && m_older.handle_event(e) == EventResult::Handled)) {
        m_paint_dirty = true;
        return EventResult::Handled;
    }
    if (const auto* key = std::get_if<KeyEvent>(&e)) {
        size_t count = m_page.versions.size();
        // Keys that move the selection pull focus back to the timeline first.
        bool moves = key->key == Key::Up || key->key == Key::Down || key->key == Key::Home || key->key == Key::End;
        if (moves && m_focus != Focus::Timeline)
            set_focus(Focus::Timeline);
        switch (key->key) {
        case Key::Escape: m_close_requested = true; return EventResult::Handled;
        case Key::Tab: move_focus(!key->modifiers.shift); return EventResult::Handled;
        case Key::Up:
            if (count)
                select(m_selected && *m_selected > 0 ? *m_selected - 1 : 0);
            return EventResult::Handled;
        case Key::Down:
            // Down on the last row with older pages loads the next page first, so the selection
            // moves into the new rows.
            if (count && m_selected && *m_selected + 1 == count && has_older()) {
                load_older();
                count = m_page.versions.size();
            }
            if (count)
                select(m_selected ? std::min(*m_selected + 1, count - 1) : 0);
            return EventResult::Handled;
        case Key::Home:
            if (count)
                select(0);
            return EventResult::Handled;
        case Key::End:
            if (count)
                select(count - 1);
            return EventResult::Handled;
        case Key::Enter: restore_selected(); return EventResult::Handled;
        // Every key is taken while the panel is open, even unused ones.
        default: return EventResult::Handled;  // the panel is modal over the content
        }
    }
    if (const auto* pointer = std::get_if<PointerEvent>(&e)) {
        // Example: a press 120 below the timeline top with 46 px rows picks the row 2 after the
        // first visible one; a press below the last version selects nothing.
        if (pointer->action == PointerAction::Down && m_timeline.contains(pointer->position) && m_row_height > 0) {
            size_t index = m_first_row + size_t((pointer->position.y - m_timeline.top) / m_row_height);
            if (index < m_page.versions.size())
                select(index);
            return EventResult::Handled;
        }
        // Presses elsewhere on the panel are taken; presses outside it pass on.
        if (m_panel.contains(pointer->position))
            return EventResult::Handled;
    }
    return EventResult::Ignored;
}

void HistoryPanel::accessibility(std::vector<AccessNode>& out) const
{
    AccessNode panel;
    panel.role = AccessRole::Group;
    panel.name = m_texts.title;
    panel.description = m_load_error.empty() ? m_texts.summary : m_load_error;
    panel.bounds = m_panel;
    AccessNode list;
    list.role = AccessRole::List;
    list.name = m_texts.timeline_a11y ? m_texts.timeline_a11y(m_page.versions.size()) : m_texts.title;
    list.bounds = m_timeline;
    if (m_focus == Focus::Timeline)
        list.states = k_state_focused;
    // The list's value and position repeat the selected row so it is read without going into the
    // children.
    if (m_selected) {
        list.value = m_texts.item_a11y ? m_texts.item_a11y(m_page.versions[*m_selected]) : m_page.versions[*m_selected].action;
        list.position = std::pair{*m_selected + 1, m_page.versions.size()};
    }
    for (size_t i = 0; i < m_page.versions.size(); ++i) {
        AccessNode item;
        item.role = AccessRole::ListItem;
        item.name = m_texts.item_a11y ? m_texts.item_a11y(m_page.versions[i]) : m_page.versions[i].action;
        if (m_page.versions[i].current)
            item.description = m_texts.current_version;
        item.bounds = row_rect(i);
        // Positions are 1-based over all listed versions, including rows scrolled out of view.
        item.position = std::pair{i + 1, m_page.versions.size()};
        if (m_selected == i)
            item.states |= k_state_selected;
        list.children.push_back(std::move(item));
    }
    panel.children.push_back(std::move(list));
    // Mirrors drawing: the older button while pages remain, otherwise the left-out count as text
    // when there is one.
    if (has_older()) {
        m_older.accessibility(panel.children);
    } else if (std::string older = older_text(); !older.empty()) {
        AccessNode left_out;
        left_out.role = AccessRole::Text;
        left_out.name = std::move(older);
        left_out.bounds = m_older_row;
        panel.children.push_back(std::move(left_out));
    }
    if (m_selected) {
        AccessNode compare;
        compare.role = AccessRole::Text;
        compare.name = m_texts.compare_title;
        compare.value = m_selected_preview;
        compare.bounds = m_detail;
        panel.children.push_back(std::move(compare));
    }
    if (m_outcome) {
        AccessNode outcome;
        outcome.role = AccessRole::Status;
        outcome.name = (m_texts.outcome ? m_texts.outcome(*m_outcome) : history_outcome_text(*m_outcome));
        outcome.bounds = m_detail;
        panel.children.push_back(std::move(outcome));
    }
    // Restore is always listed, as it is always drawn; undo only while it can be used.
    m_restore.accessibility(panel.children);
    if (can_undo())
        m_undo.accessibility(panel.children);
    m_close.accessibility(panel.children);
    out.push_back(std::move(panel));
}

}
