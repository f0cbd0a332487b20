/*
 * Turns a TextEdit into a single-line input field that handles keyboard, IME and pointer events,
 * scrolls horizontally to keep the caret in view, and paints the text, selection and composition.
 * Every edit or caret move ends in moved(), which reveals the caret and marks the field for
 * repainting. Edits that change the text also queue a Changed outcome, while Enter and Escape
 * queue Submitted and Cancelled. The owner drains these in order through take_outcome. IME preedit
 * text is not part of the edited text: it is shown spliced in at the caret, and every width and
 * caret measure includes it.
 */
#include "kavo_ui/text_input.hpp"

#include "kavo_ui/desktop.hpp"
#include "text/text_boundaries.hpp"

namespace kavo_ui {

namespace {

using Direction = TextEdit::Direction;
using Unit = TextEdit::Unit;
using Extend = TextEdit::Extend;

}

TextInput::TextInput(std::string id, std::string placeholder) : m_placeholder(std::move(placeholder))
{
    m_id = std::move(id);
}

void TextInput::set_text(std::string text)
{
    // Setting the text the field already shows, with the caret at the end where set_text would
    // leave it, is skipped, so it does not drop the composition or repaint.
    if (text == m_edit.text() && m_edit.selection() == TextSelection{text.size(), text.size()})
        return;
    m_edit.set_text(std::move(text));
    m_preedit.clear();
    // A change made by the owner queues no Changed outcome; only user edits do.
    moved();
}

void TextInput::set_placeholder(std::string placeholder)
{
    if (m_placeholder == placeholder)
        return;
    m_placeholder = std::move(placeholder);
    // The placeholder does not take part in scrolling, so a repaint is enough.
    m_paint_dirty = true;
}

void TextInput::select_all()
{
    m_edit.select_all();
    moved();
}

void TextInput::select(size_t begin, size_t end)
{
    m_edit.select(begin, end);
    moved();
}

void TextInput::set_hint(std::string hint)
{
    if (m_hint == hint)
        return;
    m_hint = std::move(hint);
    moved();  // the text's room changed with it
}

void TextInput::begin_edit() { set_focused(true); }

void TextInput::end_edit() { set_focused(false); }

void TextInput::focus_changed()
{
    if (!focused()) {
        m_dragging = false;
        // Losing focus ends a drag and drops an unfinished IME composition.
        m_preedit.clear();
    }
    reveal_caret();
    m_paint_dirty = true;
}

std::optional<TextInput::Outcome> TextInput::take_outcome()
{
    if (m_outcomes.empty())
        return std::nullopt;
    // Outcomes come out oldest first, one per call, and nullopt once the queue is empty.
    Outcome first = m_outcomes.front();
    m_outcomes.pop_front();
    return first;
}

void TextInput::push(Outcome outcome)
{
    // Consecutive Changed outcomes merge into one, so the queue Changed, Submitted, Changed keeps
    // all three but two edits in a row yield one.
    if (outcome == Outcome::Changed && !m_outcomes.empty() && m_outcomes.back() == Outcome::Changed)
        return;
    m_outcomes.push_back(outcome);
}

void TextInput::edited(bool changed)
{
    if (changed)
        push(Outcome::Changed);
    moved();
}

void TextInput::moved()
{
    reveal_caret();
    m_paint_dirty = true;
}

// Empty text is 0 wide without measuring it, which keeps every prefix width starting at zero.
float TextInput::width_of(std::string_view text) const { return text.empty() ? 0 : text_width(text, m_style); }

std::string TextInput::display_text() const
{
    if (m_preedit.empty())
        return m_edit.text();
    std::string shown = m_edit.text();
    // The composition is shown at the caret. For example, text "ab" with the caret at 1 and
    // preedit "x" shows "axb".
    shown.insert(m_edit.caret(), m_preedit);
    return shown;
}

// m_scroll shifts the text left, so positions further right in the text can be brought into view.
float TextInput::text_origin() const { return m_bounds.left + m_margin - m_scroll; }

float TextInput::hint_width() const
{
    if (m_hint.empty())
        return 0;
    // A long note must not take the field from its text.
    return std::min(text_width(m_hint, m_hint_style), m_bounds.width() / 2);
}

float TextInput::text_room() const
{
    // Margins come off both sides, and a hint also takes its width plus one more margin.
    float room = m_bounds.width() - 2 * m_margin;
    if (!m_hint.empty())
        room -= hint_width() + m_margin;
    return room;
}

float TextInput::caret_x() const
{
    std::string_view shown = m_edit.text();
    std::string with_preedit;
    if (!m_preedit.empty()) {
        // The full display string is built only while composing. The caret is drawn after the
        // preedit, at caret plus the preedit's length.
        with_preedit = display_text();
        shown = with_preedit;
    }
    return text_origin() + width_of(shown.substr(0, m_edit.caret() + m_preedit.size()));
}

void TextInput::reveal_caret()
{
    float inner = text_room();
    // A field too narrow for any text never scrolls.
    if (inner <= 0) {
        m_scroll = 0;
        return;
    }
    std::string shown = display_text();
    float caret = width_of(std::string_view(shown).substr(0, m_edit.caret() + m_preedit.size()));
    float total = width_of(shown);
    float caret_room = 2 * m_scale;
    // The scroll is moved just enough to keep the caret and caret_room pixels after it in view.
    // For example, with inner 100, caret_room 2, the caret at 150 and scroll 0, the scroll becomes
    // 52.
    if (caret - m_scroll > inner - caret_room)
        m_scroll = caret - inner + caret_room;
    if (caret < m_scroll)
        m_scroll = caret;
    // Text that got shorter does not leave the field scrolled past its end.
    m_scroll = std::clamp(m_scroll, 0.0f, std::max(0.0f, total + caret_room - inner));
}

size_t TextInput::nearest_boundary(float x) const
{
    const std::string& text = m_edit.text();
    auto stops = text_boundaries::graphemes(text);
    float rel = x - text_origin();
    // Prefix widths grow with the prefix, so the first stop at or right of x is found by halving.
    size_t lo = 0, hi = stops.size() - 1;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (width_of(std::string_view(text).substr(0, stops[mid])) < rel)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0)
        return 0;
    float right = width_of(std::string_view(text).substr(0, stops[lo]));
    float left = width_of(std::string_view(text).substr(0, stops[lo - 1]));
    // The nearer of the two neighbouring stops wins, and a tie goes right. With stops at widths 10
    // and 20 and x at 14, 4 < 6 picks the left stop.
    return rel - left < right - rel ? stops[lo - 1] : stops[lo];
}

size_t TextInput::grapheme_under(float x) const
{
    const std::string& text = m_edit.text();
    auto stops = text_boundaries::graphemes(text);
    float rel = x - text_origin();
    // The last grapheme start at or left of x, found by halving as above.
    size_t lo = 0, hi = stops.size() > 1 ? stops.size() - 2 : 0;
    while (lo < hi) {
        // Rounding mid up keeps lo = mid from looping forever when hi is lo + 1.
        size_t mid = (lo + hi + 1) / 2;
        if (width_of(std::string_view(text).substr(0, stops[mid])) <= rel)
            lo = mid;
        else
            hi = mid - 1;
    }
    return stops[lo];
}

Size TextInput::measure(float available_width, const Theme& theme) { return {available_width, theme.px(k_height)}; }

void TextInput::layout(const Rect& bounds, const Theme& theme)
{
    m_bounds = bounds;
    m_style = theme.scaled(theme.body);
    m_hint_style = theme.scaled(theme.small);
    m_margin = theme.px(k_inner_margin);
    m_scale = theme.ui_scale;
    // Styles, margin and bounds change with the theme and the size, so the scroll is checked again
    // against the new room.
    reveal_caret();
}

std::optional<Background> TextInput::background(const Theme& theme) const
{
    return Background{theme.surface, theme.px(6)};
}

void TextInput::draw_contents(Painter& p, const Theme& theme)
{
    // While editing, the focus ring is the field's border. It is painted here, under the text,
    // rather than by the base over the finished field: the text's clip starts on the border's
    // innermost pixels, and the text is drawn over them.
    if (editing())
        draw_focus_ring(p, {m_bounds, theme.px(6)}, theme);
    else
        p.stroke_rounded_rect(m_bounds, theme.px(6), theme.border, theme.px(1));

    Rect inner = m_bounds.inset(theme.px(2));
    if (!m_hint.empty()) {
        float w = hint_width();
        Rect hint{m_bounds.right - m_margin - w, m_bounds.top, m_bounds.right - m_margin, m_bounds.bottom};
        p.draw_text(hint, m_hint, m_hint_style, theme.text_muted, {HAlign::Right, VAlign::Middle, Elide::End});
        // The text's clip ends half a margin short of the hint, so long text is cut before it
        // reaches the hint.
        inner.right = hint.left - m_margin / 2;
    }
    ClipScope clip(p, inner);
    float origin = text_origin();
    float line = line_height(m_style);
    float top = m_bounds.center().y - line / 2;
    const std::string& text = m_edit.text();

    auto sel = m_edit.selection();
    // The highlight uses offsets into the plain text, so it is not drawn while a composition
    // shifts the shown text.
    if (editing() && !sel.empty() && m_preedit.empty()) {
        float x0 = origin + width_of(std::string_view(text).substr(0, sel.start()));
        float x1 = origin + width_of(std::string_view(text).substr(0, sel.end()));
        p.fill_rect({x0, top, x1, top + line}, theme.selection);
    }

    std::string shown = display_text();
    // The placeholder shows whenever there is nothing to display, while editing as well.
    if (shown.empty())
        p.draw_text({m_bounds.left + m_margin, m_bounds.top, inner.right, m_bounds.bottom}, m_placeholder, m_style,
                    theme.text_muted);
    else
        draw_text_runs(p, theme, shown, origin);
    if (!m_preedit.empty()) {
        // The composition is underlined from the caret to the caret plus the preedit's length,
        // measured in the shown string.
        float x0 = origin + width_of(std::string_view(shown).substr(0, m_edit.caret()));
        float x1 = origin + width_of(std::string_view(shown).substr(0, m_edit.caret() + m_preedit.size()));
        float y = top + line - theme.px(2);
        p.draw_line({x0, y}, {x1, y}, theme.text, theme.px(1));
    }
    if (editing()) {
        float x = caret_x();
        p.draw_line({x, top}, {x, top + line}, theme.text, theme.px(1.5f));
    }
}

void TextInput::draw_text_runs(Painter& p, const Theme& theme, std::string_view shown, float origin) const
{
    // U+FFFD stands for bytes that were not text (a file name can hold any bytes but "/" and NUL);
    // drawn in the warning colour, it shows where they are, not only that the name differs.
    static constexpr std::string_view k_replacement = "\xEF\xBF\xBD";
    TextLayout layout{HAlign::Left, VAlign::Middle, Elide::None};
    auto draw_run = [&](size_t from, size_t to, Color color) {
        if (from == to)
            return;
        // Each run is placed by the width of everything before it in the whole shown string, so
        // the pieces line up as if drawn in one pass.
        float x = origin + width_of(shown.substr(0, from));
        float w = width_of(shown.substr(from, to - from));
        p.draw_text({x, m_bounds.top, x + w + theme.px(4), m_bounds.bottom}, shown.substr(from, to - from), m_style,
                    color, layout);
    };
    size_t start = 0;
    // Each search restarts after the previous run of replacements. The text before a run is drawn
    // normally, the run in theme.danger, and the rest after the loop.
    for (size_t at = shown.find(k_replacement); at != std::string_view::npos; at = shown.find(k_replacement, start)) {
        draw_run(start, at, theme.text);
        // Replacement characters in a row are one run.
        size_t end = at;
        while (shown.substr(end, k_replacement.size()) == k_replacement)
            end += k_replacement.size();
        draw_run(at, end, theme.danger);
        start = end;
    }
    draw_run(start, shown.size(), theme.text);
}

EventResult TextInput::handle_event(const Event& e)
{
    // Pointer events come first even when the field is not being edited, because a click is what
    // starts editing.
    if (auto* pointer = std::get_if<PointerEvent>(&e))
        return handle_pointer(*pointer);
    if (!editing())
        return EventResult::Ignored;
    if (auto* key = std::get_if<KeyEvent>(&e))
        return handle_key(*key);
    if (auto* text = std::get_if<TextEvent>(&e)) {
        edited(m_edit.insert(text->text));
        return EventResult::Handled;
    }
    if (auto* ime = std::get_if<ImeEvent>(&e)) {
        handle_ime(*ime);
        return EventResult::Handled;
    }
    return EventResult::Ignored;
}

EventResult TextInput::handle_key(const KeyEvent& key)
{
    const Modifiers& m = key.modifiers;
    // Shortcuts with Alt are left to other handlers.
    if (m.alt)
        return EventResult::Ignored;
    Extend extend = m.shift ? Extend::Yes : Extend::No;
    Unit by = m.primary ? Unit::Word : Unit::Grapheme;
    switch (key.key) {
    case Key::Left: m_edit.move(Direction::Backward, by, extend); break;
    case Key::Right: m_edit.move(Direction::Forward, by, extend); break;
    case Key::Home: m_edit.move(Direction::Backward, Unit::Line, extend); break;
    case Key::End: m_edit.move(Direction::Forward, Unit::Line, extend); break;
    // Erasing goes through edited, which already calls moved(), so the key returns before the
    // shared moved() below.
    case Key::Backspace: edited(m_edit.erase(Direction::Backward, by)); return EventResult::Handled;
    case Key::Delete: edited(m_edit.erase(Direction::Forward, by)); return EventResult::Handled;
    // Enter and Escape only queue outcomes; the text and caret stay as they are.
    case Key::Enter: push(Outcome::Submitted); return EventResult::Handled;
    case Key::Escape: push(Outcome::Cancelled); return EventResult::Handled;
    case Key::Character:
        // Plain characters come back as TextEvent; only the editing shortcuts are taken here.
        if (!m.primary)
            return EventResult::Ignored;
        switch (key.character) {
        // Select all falls through to moved(). Copy, cut and paste return at once, and cut and
        // paste update the field through edited.
        case U'a': m_edit.select_all(); break;
        case U'c': copy_selection(); return EventResult::Handled;
        case U'x': cut_selection(); return EventResult::Handled;
        case U'v': paste(); return EventResult::Handled;
        default: return EventResult::Ignored;
        }
        break;
    default: return EventResult::Ignored;
    }
    moved();
    return EventResult::Handled;
}

void TextInput::copy_selection()
{
    if (!m_edit.selection().empty())
        clipboard_copy(m_edit.selected_text());
}

void TextInput::cut_selection()
{
    // The text is only removed once it is safely on the clipboard.
    if (!m_edit.selection().empty() && clipboard_copy(m_edit.selected_text()))
        edited(m_edit.erase_selection());
}

void TextInput::paste()
{
    // Pasted text goes through insert, so it is repaired, flattened to one line and cut to fit
    // like typed text.
    if (auto text = clipboard_paste_text())
        edited(m_edit.insert(*text));
}

void TextInput::handle_ime(const ImeEvent& ime)
{
    bool changed = false;
    // A commit is inserted before a new preedit is handled, so a committed word and the start of
    // the next composition can arrive in one event.
    if (!ime.commit.empty())
        changed = m_edit.insert(ime.commit);
    // A composition replaces the selection as soon as it starts.
    if (!ime.preedit.empty())
        changed |= m_edit.erase_selection();
    // The preedit is replaced wholesale each event, and an empty one ends the composition.
    m_preedit = ime.preedit;
    edited(changed);
}

EventResult TextInput::handle_pointer(const PointerEvent& pointer)
{
    switch (pointer.action) {
    case PointerAction::Down: {
        if (pointer.button != PointerButton::Primary || !m_bounds.contains(pointer.position))
            return EventResult::Ignored;
        begin_edit();
        m_preedit.clear();
        // A double click selects the word, space run or punctuation under the pointer and starts
        // no drag. Three or more clicks act like one click.
        if (pointer.click_count == 2) {
            m_edit.select_segment_at(grapheme_under(pointer.position.x));
            m_dragging = false;
        } else {
            // Shift with a click extends from the existing anchor. A click without Shift sets both
            // ends and starts a drag selection.
            m_edit.place_caret(nearest_boundary(pointer.position.x),
                               pointer.modifiers.shift ? Extend::Yes : Extend::No);
            m_dragging = true;
        }
        moved();
        return EventResult::Handled;
    }
    case PointerAction::Move:
        if (!m_dragging)
            return EventResult::Ignored;
        // A drag keeps following the pointer outside the bounds, since Leave does not end it.
        m_edit.place_caret(nearest_boundary(pointer.position.x), Extend::Yes);
        moved();
        return EventResult::Handled;
    case PointerAction::Up:
        if (!m_dragging || pointer.button != PointerButton::Primary)
            return EventResult::Ignored;
        m_dragging = false;
        return EventResult::Handled;
    case PointerAction::Leave: return EventResult::Ignored;
    }
    return EventResult::Ignored;
}

AccessNode TextInput::access_node() const
{
    AccessNode node;
    node.role = AccessRole::TextInput;
    // The label names the field when there is one, otherwise the placeholder.
    node.name = m_label.empty() ? m_placeholder : m_label;
    node.value = m_edit.text();
    node.description = m_hint;
    node.bounds = m_bounds;
    if (editing())
        node.states |= k_state_focused;
    return node;
}

void TextInput::accessibility(std::vector<AccessNode>& out) const { out.push_back(access_node()); }

}
