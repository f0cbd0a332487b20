#pragma once

#include "command/request_queue.hpp"
#include "model/column_texts.hpp"
#include "model/directory_entry.hpp"
#include "views/file_view/file_view_geometry.hpp"

#include "kavo_ui/image.hpp"
#include "kavo_ui/selection_model.hpp"
#include "kavo_ui/widget.hpp"

#include <functional>
#include <limits>

namespace files::views {

// Shows the current folder's entries as a list with columns or as a grid of cells. It holds no
// authority: the explorer hands it the entries, selection and view settings before every layout,
// and every user intent goes back to the explorer as a request on the queue.
class FileView final : public kavo_ui::Widget, private kavo_ui::AccessItems {
public:
    static constexpr float k_drag_threshold = 6;
    static constexpr float k_bubble_room = 56;
    static constexpr float k_cut_opacity = 0.45f;

    explicit FileView(command::RequestQueueHandle requests);

    // A ready thumbnail for an entry, or nothing (the kind icon is drawn). Asked only for the
    // files being drawn.
    using ThumbnailLookup = std::function<std::optional<kavo_ui::Image>(const model::DirectoryEntry&)>;

    struct Model {
        const model::EntryList* entries = nullptr;
        const kavo_ui::SelectionModel* selection = nullptr;
        model::ViewMode view_mode = model::ViewMode::List;
        model::SortBy sort_by = model::SortBy::Name;
        model::SortOrder sort_order = model::SortOrder::Ascending;
        float zoom = 1.0f;
        std::optional<kavo_ui::Rect> viewport;
        bool focused = true;
        ThumbnailLookup thumbnails;
        std::optional<size_t> drop_target;  // the folder a drag would move its items into
        std::optional<size_t> renaming;     // the entry whose name the inline field covers
        // Entries cut to the clipboard are drawn dimmed until they are pasted.
        std::function<bool(const model::DirectoryEntry&)> is_cut;
        // A folder's item count once it is known; asked only for the folders being drawn.
        std::function<std::optional<uint64_t>(const model::DirectoryEntry&)> item_count;
        // The Trash shows where each item came from and when it was deleted.
        ColumnSet columns = ColumnSet::Folder;
        std::function<const model::TrashedFrom*(const model::DirectoryEntry&)> trashed_from;
    };
    void set_model(Model model);

    const FileViewGeometry& geometry() const { return m_geometry; }
    kavo_ui::Point last_cursor() const { return m_last_cursor; }
    // The entry under a point, if any.
    std::optional<size_t> item_at(kavo_ui::Point p) const;
    // The folder entry under a point that a drag could drop onto, if any.
    std::optional<size_t> folder_at(kavo_ui::Point p) const;
    // Where the inline rename field covers an entry's name.
    kavo_ui::Rect rename_field_rect(size_t index, const kavo_ui::Theme& theme) const;

    kavo_ui::Size measure(float available_width, const kavo_ui::Theme&) override;
    void layout(const kavo_ui::Rect& bounds, const kavo_ui::Theme&) override;
    void draw_contents(kavo_ui::Painter&, const kavo_ui::Theme&) override;
    kavo_ui::EventResult handle_event(const kavo_ui::Event&) override;
    void accessibility(std::vector<kavo_ui::AccessNode>&) const override;
    bool take_paint_dirty() override { return std::exchange(m_paint_dirty, false); }

private:
    // The items one at a time, for assistive technology reading a long folder.
    size_t count() const override { return m_model.entries ? m_model.entries->size() : 0; }
    std::string name(size_t index) const override;
    kavo_ui::AccessNode item(size_t index) const override;
    std::optional<size_t> focused() const override;
    std::vector<size_t> selected() const override;
    bool table_shown() const { return m_model.view_mode == model::ViewMode::List; }

    const model::DirectoryEntry& entry(size_t i) const { return (*m_model.entries)[i]; }
    bool selected(size_t i) const { return m_model.selection && m_model.selection->is_selected(i); }
    FileViewGeometry geometry_for(const kavo_ui::Rect& bounds) const;
    kavo_ui::TextStyle list_font(const kavo_ui::Theme& theme) const;

    void draw_list(kavo_ui::Painter&, const kavo_ui::Theme&, const kavo_ui::Rect& visible);
    void draw_header(kavo_ui::Painter&, const kavo_ui::Theme&);
    void draw_grid(kavo_ui::Painter&, const kavo_ui::Theme&, const kavo_ui::Rect& visible);
    void draw_item_icon(kavo_ui::Painter&, const kavo_ui::Theme&, const model::DirectoryEntry&, const kavo_ui::Rect& square);
    // The collaborative badges at the right end of a row's name area; where the name must end.
    float draw_row_badges(kavo_ui::Painter&, const kavo_ui::Theme&, const model::DirectoryEntry&, const kavo_ui::Rect& name_area,
                          const kavo_ui::TextStyle& small);
    // The same on a grid cell's icon: storage at its lower right, shared at its upper right,
    // conflict at its upper left, a transfer's percentage over its foot.
    void draw_cell_badges(kavo_ui::Painter&, const kavo_ui::Theme&, const model::DirectoryEntry&, const kavo_ui::Rect& icon,
                          const kavo_ui::TextStyle& font);

    kavo_ui::EventResult handle_pointer(const kavo_ui::PointerEvent&);
    kavo_ui::EventResult handle_key(const kavo_ui::KeyEvent&);
    bool press_header(kavo_ui::Point p);
    // The text of one cell of a row, for drawing and for assistive technology.
    std::string cell_text(Column column, const model::DirectoryEntry& e) const;

    void update_band(kavo_ui::Point p);

    struct PendingPress {
        std::filesystem::path path;
        bool is_folder;
        kavo_ui::Point position;
    };

    command::RequestQueueHandle m_requests;
    Model m_model;
    float m_text_scale = 1.0f;
    float m_ui_scale = 1.0f;
    FileViewGeometry m_geometry{model::ViewMode::List, 1, 1, 1, {}, 0};
    std::optional<size_t> m_hovered;
    std::optional<PendingPress> m_pending;
    // A press on empty space: a rubber band once the pointer moves far enough.
    struct Band {
        kavo_ui::Point origin;
        kavo_ui::Point current;
        bool additive = false;
        bool active = false;
    };
    std::optional<Band> m_band;
    // The widths the user dragged, kept for the life of the view; a drag of a header's edge in
    // progress.
    ColumnWidths m_widths{};
    struct Resize {
        Column column;
        float start_x;
        float start_width;
    };
    std::optional<Resize> m_resize;
    kavo_ui::Point m_last_cursor{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
    bool m_paint_dirty = false;
};

}
