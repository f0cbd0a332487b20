/*
 * Runs the quick preview overlay. show records the entry, starts a folder tally for a folder and
 * asks the loader for page 0. sync, on the window thread, accepts only the load whose serial
 * matches the newest request, builds the picture image and lays out the text lines that fit.
 * layout computes the panel, body and button rectangles that drawing and text layout rely on.
 * draw_overlay and accessibility both build on facts(), so screen and screen reader say the same
 * lines. While open, every event comes back Handled, with the wanted action returned as an Intent.
 */
#include "window/quick_preview.hpp"

#include "i18n/catalog.hpp"
#include "i18n/formatters.hpp"

#include "kavo_services/utf8.hpp"

#include <algorithm>
#include <cmath>

namespace files::app {

using namespace kavo_ui;
using Kind = PreviewContent::Kind;

namespace {

// These sizes are in unscaled units; theme.px converts them when laid out.
constexpr float k_margin = 40;
constexpr float k_header = 64;
constexpr float k_footer = 52;
constexpr float k_inset = 20;
// What the dialog's text node carries: pages of reading, without a megabyte in every snapshot.
constexpr size_t k_access_text_characters = 32 * 1024;

std::string file_name(const std::filesystem::path& path) { return kavo_services::lossy_utf8(path.filename()); }

// Tabs to the next multiple of four columns, counted in characters.
std::string expand_tabs(std::string_view line)
{
    std::string out;
    size_t column = 0;
    for (char c : line) {
        if (c == '\t') {
            size_t spaces = 4 - column % 4;
            out.append(spaces, ' ');
            column += spaces;
            continue;
        }
        out.push_back(c);
        // Bytes of the form 10xxxxxx are UTF-8 continuation bytes and do not advance the column.
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80)
            ++column;
    }
    return out;
}

std::string date_text(const std::optional<int64_t>& seconds)
{
    // The seconds are scaled to milliseconds for the formatter. With no date, the unknown-time
    // text is shown.
    return seconds ? i18n::format_epoch_ms(*seconds * 1000) : i18n::t("files-time-unknown");
}

}

// m_loader is declared before m_wake, so it copies wake before m_wake moves it.
QuickPreview::QuickPreview(std::function<void()> wake) : m_loader(wake), m_wake(std::move(wake)) {}

void QuickPreview::show(const model::DirectoryEntry& entry, int side)
{
    m_entry = entry;
    // The picture side never goes below 64 pixels.
    m_side = std::max(side, 64);
    m_gone = false;
    // Any earlier tally is stopped, so moving from one folder to another counts afresh, and a file
    // leaves no tally running.
    m_tally.stop();
    if (entry.is_folder)
        m_tally.start(entry.path, m_wake);
    start_load(0);
}

void QuickPreview::show_page(int page)
{
    // Only a PDF turns pages, within 0..pages-1 and not to the page already shown. With 5 pages, 0
    // to 4 are accepted.
    if (!m_content || m_content->kind != Kind::Pdf || page < 0 || page >= m_content->pages || page == m_content->page)
        return;
    start_load(page);
}

void QuickPreview::start_load(int page)
{
    PreviewRequest request;
    request.path = m_entry->path;
    request.mime_type = m_entry->mime_type.str();
    request.is_folder = m_entry->is_folder;
    request.side = m_side;
    request.page = page;
    // The serial marks this request as the newest, and sync drops any result carrying an older
    // one.
    m_serial = m_loader.request(std::move(request));
    // The page shown stays until the next one arrives; another file's content does not.
    if (!m_content || m_content->path != m_entry->path) {
        m_content.reset();
        m_image = {};
        m_lines.clear();
    }
}

void QuickPreview::close()
{
    m_entry.reset();
    m_content.reset();
    m_image = {};
    m_lines.clear();
    m_tally.stop();
    m_gone = false;
}

void QuickPreview::mark_gone()
{
    // Takes effect once per shown entry; the tally and any drawn content stop at that point.
    if (!is_open() || m_gone)
        return;
    m_gone = true;
    m_tally.stop();
    m_image = {};
    m_lines.clear();
}

bool QuickPreview::sync()
{
    auto done = m_loader.take();
    // A result from an earlier request, or one that arrives after close, is consumed and dropped.
    if (!done || done->first != m_serial || !is_open())
        return false;
    m_content = std::move(done->second);
    m_image = {};
    m_lines.clear();
    if (m_content->picture)
        m_image = Image::from_argb32(m_content->picture->width, m_content->picture->height, m_content->picture->pixels);
    // Text lines depend on m_body from the latest layout, so they are redone for each new content.
    lay_out_text();
    return true;
}

bool QuickPreview::offers_open_with() const
{
    // Only media and other files offer the button; pictures, text, PDFs, folders and failures do
    // not.
    return is_open() && !m_gone && m_content && (m_content->kind == Kind::Other || m_content->kind == Kind::Media);
}

std::vector<std::string> QuickPreview::facts() const
{
    std::vector<std::string> lines;
    if (!is_open())
        return lines;
    // Gone takes precedence over loading, and loading over any content.
    if (m_gone) {
        lines.push_back(i18n::t("files-preview-gone"));
        return lines;
    }
    if (!m_content) {
        lines.push_back(i18n::t("files-preview-loading"));
        return lines;
    }
    const PreviewContent& c = *m_content;
    switch (c.kind) {
    case Kind::Failed:
        lines.push_back(i18n::t_args("files-preview-failed", {i18n::arg("error", c.error)}));
        break;
    case Kind::Picture:
        lines.push_back(i18n::t_args("files-preview-picture-facts", {i18n::arg("width", std::to_string(c.width)),
                                                                      i18n::arg("height", std::to_string(c.height)),
                                                                      i18n::arg("size", i18n::format_bytes(c.size))}));
        break;
    case Kind::Pdf:
        // Pages are counted from zero internally and shown from one, so page 0 of 5 reads as page
        // 1 of 5.
        lines.push_back(i18n::t_args("files-preview-page", {i18n::count_arg("page", uint64_t(c.page + 1)),
                                                             i18n::count_arg("pages", uint64_t(c.pages))}));
        break;
    case Kind::Text:
        lines.push_back(i18n::format_bytes(c.size));
        if (c.text_cut)
            lines.push_back(i18n::t("files-preview-text-cut"));
        break;
    case Kind::Folder: {
        auto figure = m_tally.figure();
        // Until the tally reports, a folder shows only its modified date.
        if (figure)
            lines.push_back(i18n::t_args(figure->done ? "files-preview-folder-count" : "files-preview-folder-counting",
                                         {i18n::count_arg("count", figure->items), i18n::arg("size", i18n::format_bytes(figure->bytes))}));
        lines.push_back(i18n::t_args("files-preview-modified", {i18n::arg("date", date_text(c.modified))}));
        break;
    }
    case Kind::Media:
    case Kind::Other:
        lines.push_back(i18n::t_args("files-preview-type", {i18n::arg("type", c.mime_type)}));
        lines.push_back(i18n::t_args("files-preview-size", {i18n::arg("size", i18n::format_bytes(c.size))}));
        lines.push_back(i18n::t_args("files-preview-modified", {i18n::arg("date", date_text(c.modified))}));
        break;
    }
    return lines;
}

QuickPreview::Handled QuickPreview::handle_event(const Event& e)
{
    if (!is_open())
        return {};
    if (auto* key = std::get_if<KeyEvent>(&e)) {
        switch (key->key) {
        case Key::Escape: return {EventResult::Handled, Intent::Close};
        case Key::Character:
            // A plain Space closes the preview. Any other character is swallowed so nothing
            // beneath reacts.
            if (key->character == ' ' && !key->modifiers.primary && !key->modifiers.alt)
                return {EventResult::Handled, Intent::Close};
            return {EventResult::Handled, Intent::None};
        case Key::Left:
        case Key::Up: return {EventResult::Handled, Intent::Previous};
        case Key::Right:
        case Key::Down: return {EventResult::Handled, Intent::Next};
        case Key::PageUp: return {EventResult::Handled, Intent::PreviousPage};
        case Key::PageDown: return {EventResult::Handled, Intent::NextPage};
        // Enter asks for Open With only when the button is offered.
        case Key::Enter: return {EventResult::Handled, offers_open_with() ? Intent::OpenWith : Intent::None};
        default: return {EventResult::Handled, Intent::None};
        }
    }
    if (auto* pointer = std::get_if<PointerEvent>(&e)) {
        // Only a press acts; moves and releases are swallowed.
        if (pointer->action != PointerAction::Down)
            return {EventResult::Handled, Intent::None};
        // The button lies inside the panel, so it is tested before the general inside-the-panel
        // case.
        if (offers_open_with() && m_open_with.contains(pointer->position))
            return {EventResult::Handled, Intent::OpenWith};
        if (!m_panel.contains(pointer->position))
            return {EventResult::Handled, Intent::Close};
        return {EventResult::Handled, Intent::None};
    }
    // Typed text and the wheel stay with the preview; nothing beneath it moves.
    return {EventResult::Handled, Intent::None};
}

void QuickPreview::layout(const Rect& bounds, const Theme& theme)
{
    m_bounds = bounds;
    const float margin = theme.px(k_margin);
    m_panel = {bounds.left + margin, bounds.top + margin, bounds.right - margin, bounds.bottom - margin};
    // When the margins would leave less than 200 by 160, the panel takes the whole bounds.
    if (m_panel.width() < 200 || m_panel.height() < 160)
        m_panel = bounds;
    m_body = {m_panel.left + theme.px(k_inset), m_panel.top + theme.px(k_header), m_panel.right - theme.px(k_inset),
              m_panel.bottom - theme.px(k_footer)};
    // The button is as wide as its label plus 32 scaled pixels. It sits right-aligned in the
    // footer, 10 pixels below the body.
    const float button_width = text_width(i18n::t("files-preview-open-with"), theme.scaled(theme.body_strong)) + theme.px(32);
    m_open_with = Rect::from_xywh(m_panel.right - theme.px(k_inset) - button_width, m_panel.bottom - theme.px(k_footer) + theme.px(10),
                                  button_width, theme.px(32));
    m_mono = theme.scaled(TextStyle{12.5f, FontWeight::Regular, FontFamily::Mono});
    // A new body height can fit a different number of lines, so the text is laid out again.
    lay_out_text();
}

// Only the lines that fit are kept: a long file costs no more to draw than a short one.
void QuickPreview::lay_out_text()
{
    m_lines.clear();
    if (m_gone || !m_content || m_content->kind != Kind::Text)
        return;
    const float line = line_height(m_mono);
    // For example, a 400-pixel body with 17-pixel lines fits 23. A zero line height keeps no
    // lines.
    const size_t fit = line > 0 ? size_t(std::max(0.0f, std::floor(m_body.height() / line))) : 0;
    std::string_view text = m_content->text;
    while (m_lines.size() < fit && !text.empty()) {
        const size_t end = text.find('\n');
        m_lines.push_back(expand_tabs(text.substr(0, end)));
        // A last line without a newline takes the rest of the text.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

void QuickPreview::draw_overlay(Painter& p, const Theme& theme)
{
    if (!is_open())
        return;
    // The whole window is dimmed before the panel is drawn over it.
    p.fill_rect(m_bounds, Color{0, 0, 0, 170});
    p.fill_rounded_rect(m_panel, 14, theme.panel);
    p.stroke_rounded_rect(m_panel, 14, theme.border, 1);

    const float inset = theme.px(k_inset);
    const Rect title{m_panel.left + inset, m_panel.top + theme.px(12), m_panel.right - inset, m_panel.top + theme.px(36)};
    p.draw_text(title, file_name(m_entry->path), theme.scaled(theme.title), theme.text, {HAlign::Left, VAlign::Middle, Elide::Middle});
    const auto lines = facts();
    // The body counts as shown only when there is a picture or at least one text line. Then the
    // first fact becomes a caption under the title instead of a centered line.
    const bool shows_body = !m_gone && m_content && (m_content->picture || !m_lines.empty());
    if (shows_body && !lines.empty()) {
        const Rect caption{title.left, title.bottom + theme.px(2), title.right, title.bottom + theme.px(22)};
        p.draw_text(caption, lines.front(), theme.scaled(theme.small), theme.text_muted, {HAlign::Left, VAlign::Middle, Elide::End});
    }

    if (shows_body && !m_image.is_null()) {
        p.draw_image_contain(m_body, m_image);
    } else if (shows_body) {
        // The clip keeps lines inside the body.
        ClipScope clip(p, m_body);
        const float line = line_height(m_mono);
        float y = m_body.top;
        for (const std::string& text : m_lines) {
            p.draw_text({m_body.left, y, m_body.right, y + line}, text, m_mono, theme.text, {HAlign::Left, VAlign::Top, Elide::End});
            y += line;
        }
    } else {
        // No picture or text: the facts, one a line, in the middle of the panel.
        const TextStyle style = theme.scaled(theme.body);
        const float row = theme.px(26);
        // Centers the block: three facts at 26 pixels each start 39 pixels above the body's
        // middle.
        float y = m_body.center().y - row * float(lines.size()) / 2;
        for (const std::string& text : lines) {
            p.draw_text({m_body.left, y, m_body.right, y + row}, text, style, m_content && m_content->kind == Kind::Failed ? theme.danger : theme.text,
                        {HAlign::Center, VAlign::Middle, Elide::Middle});
            y += row;
        }
    }

    // The hint runs up to the button when it is shown, and otherwise to the panel's inner edge.
    const Rect hint{m_panel.left + inset, m_open_with.top, (offers_open_with() ? m_open_with.left : m_panel.right) - inset, m_open_with.bottom};
    p.draw_text(hint, i18n::t("files-preview-hint"), theme.scaled(theme.small), theme.text_muted, {HAlign::Left, VAlign::Middle, Elide::End});
    if (offers_open_with()) {
        p.fill_rounded_rect(m_open_with, 8, theme.accent);
        p.draw_text(m_open_with, i18n::t("files-preview-open-with"), theme.scaled(theme.body_strong), theme.accent_text,
                    {HAlign::Center, VAlign::Middle, Elide::End});
    }
}

void QuickPreview::accessibility(std::vector<AccessNode>& out) const
{
    if (!is_open())
        return;
    AccessNode dialog;
    dialog.role = AccessRole::Dialog;
    dialog.name = file_name(m_entry->path);
    dialog.description = i18n::t("files-preview-description");
    dialog.bounds = m_panel;
    // The dialog is marked busy while content is still loading.
    dialog.states = k_state_focused | (loading() ? k_state_busy : 0u);
    // Every fact becomes a text node, in the same order as drawn.
    for (const std::string& line : facts()) {
        AccessNode text;
        text.role = AccessRole::Text;
        text.name = line;
        text.bounds = m_body;
        dialog.children.push_back(std::move(text));
    }
    if (!m_gone && !m_image.is_null()) {
        AccessNode image;
        image.role = AccessRole::Image;
        image.name = dialog.name;
        image.bounds = m_body;
        dialog.children.push_back(std::move(image));
    }
    if (!m_gone && m_content && m_content->kind == Kind::Text) {
        // The text as read, not only the lines that fit: a screen reader reads on.
        AccessNode text;
        text.role = AccessRole::Text;
        text.name = i18n::t("files-preview-text-content");
        // Screen readers get up to k_access_text_characters of the text, which can be more than
        // the lines drawn on screen.
        text.value = std::string(kavo_services::utf8_prefix(m_content->text, k_access_text_characters));
        text.bounds = m_body;
        dialog.children.push_back(std::move(text));
    }
    AccessNode hint;
    hint.role = AccessRole::Text;
    hint.name = i18n::t("files-preview-hint");
    dialog.children.push_back(std::move(hint));
    if (offers_open_with()) {
        AccessNode button;
        button.role = AccessRole::Button;
        button.name = i18n::t("files-preview-open-with");
        button.bounds = m_open_with;
        // The button is exposed with a single press action, matching the Enter key and a click.
        button.actions = {"press"};
        dialog.children.push_back(std::move(button));
    }
    out.push_back(std::move(dialog));
}

}
