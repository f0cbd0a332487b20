#pragma once

#include "window/folder_tally.hpp"
#include "window/preview_loader.hpp"
#include "model/directory_entry.hpp"

#include "kavo_ui/access.hpp"
#include "kavo_ui/events.hpp"
#include "kavo_ui/image.hpp"
#include "kavo_ui/painter.hpp"
#include "kavo_ui/text.hpp"
#include "kavo_ui/theme.hpp"
#include "kavo_ui/wake.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace files::app {

// The quick preview: one entry shown over the window (a picture fitted to it, the start of a
// text, a PDF page by page, a folder's count and size, or the facts of any other file), opened
// and closed with Space. Everything it shows is read by a loader thread and, for a folder, a
// tally thread; the window keeps drawing and taking input meanwhile, showing "Loading" until
// the content arrives. It never acts on the files itself: what the user asks for goes up as an
// Intent for the window to carry out.
class QuickPreview {
public:
    explicit QuickPreview(std::function<void()> wake = kavo_ui::wake);

    enum class Intent { None, Close, Previous, Next, PreviousPage, NextPage, OpenWith };
    struct Handled {
        kavo_ui::EventResult result = kavo_ui::EventResult::Ignored;
        Intent intent = Intent::None;
    };

    bool is_open() const { return m_entry.has_value(); }
    // Shows the entry (again, from its first page, when it is the one shown); `side` is the
    // longest side a picture will be drawn at, in device pixels.
    void show(const model::DirectoryEntry& entry, int side);
    void show_page(int page);
    void close();
    // The shown entry left its folder; the preview says so instead of showing it.
    void mark_gone();
    const std::optional<model::DirectoryEntry>& entry() const { return m_entry; }
    const std::optional<PreviewContent>& content() const { return m_content; }
    bool loading() const { return is_open() && !m_content; }

    // Takes a finished load on the window's thread; true when the picture changed.
    bool sync();
    // While a folder is counted its figure grows: the window draws again for it.
    bool counting() const { return m_tally.counting(); }

    // Every event while the preview is open.
    Handled handle_event(const kavo_ui::Event& e);

    void layout(const kavo_ui::Rect& bounds, const kavo_ui::Theme& theme);
    void draw_overlay(kavo_ui::Painter& p, const kavo_ui::Theme& theme);
    // A dialog named by the file, whose texts a screen reader reads as they are shown.
    void accessibility(std::vector<kavo_ui::AccessNode>& out) const;

    // The lines the preview shows under the name: kind, size, dates, count, or why it failed.
    std::vector<std::string> facts() const;
    kavo_ui::Rect open_with_button() const { return m_open_with; }
    bool offers_open_with() const;

private:
    void start_load(int page);
    void lay_out_text();

    PreviewLoader m_loader;
    std::function<void()> m_wake;
    std::optional<model::DirectoryEntry> m_entry;
    std::optional<PreviewContent> m_content;
    uint64_t m_serial = 0;
    int m_side = 1024;
    bool m_gone = false;
    kavo_ui::Image m_image;
    FolderTally m_tally;
    std::vector<std::string> m_lines;

    kavo_ui::Rect m_bounds;
    kavo_ui::Rect m_panel;
    kavo_ui::Rect m_body;
    kavo_ui::Rect m_open_with;
    kavo_ui::TextStyle m_mono;
};

}
