/*
 * Builds a JSON snapshot of the explorer window's file view for an outside observer: the shown
 * folder, entry count, a hash of the listing order, selection and focus, scroll offsets,
 * rectangles, view and sort choices, and the list's columns. build_snapshot finds the file view by
 * its widget id and then its scrollable parent. It reports ready only when the pane has finished
 * loading without an error and the root, viewport and content rectangles are all finite and
 * non-empty. order_hash lets a reader compare the order of entries without receiving every name.
 */
#include "window/observer_snapshot.hpp"
#include "kavo_services/hex.hpp"

#include "window/explorer_window.hpp"
#include "command/app_id.hpp"
#include "kavo_services/utf8.hpp"
#include "views/file_view/file_view.hpp"

#include <sodium.h>

#include <cmath>

namespace files::app {

using nlohmann::ordered_json;

namespace {


// Non-finite values such as the NaN cursor become JSON null instead of a number.
ordered_json number_or_null(float v) { return std::isfinite(v) ? ordered_json(v) : ordered_json(nullptr); }

ordered_json rect_json(const kavo_ui::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

// An absent rectangle fails, as does one that is infinite, NaN or empty.
bool usable(const std::optional<kavo_ui::Rect>& r) { return r && r->is_finite() && !r->is_empty(); }

}

// Each entry feeds its name length as 8 little-endian bytes, then the name's bytes, then a byte
// that is 1 for a folder and 0 otherwise. The length prefix keeps the names "ab","c" from hashing
// like "a","bc". For example, a folder "src" feeds 03 00 00 00 00 00 00 00, 's', 'r', 'c', 01. The
// result is the hex text of the 32-byte digest.
std::string order_hash(const model::EntryList& entries)
{
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    for (const auto& entry : entries) {
        uint64_t len = entry.name.size();
        unsigned char le[8];
        // Byte i takes bits 8i to 8i+7, so the encoding is the same whatever the host's byte
        // order.
        for (int i = 0; i < 8; ++i)
            le[i] = static_cast<unsigned char>(len >> (8 * i));
        crypto_hash_sha256_update(&state, le, sizeof le);
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(entry.name.data()), entry.name.size());
        unsigned char kind = entry.is_folder ? 1 : 0;
        crypto_hash_sha256_update(&state, &kind, 1);
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return kavo_services::to_hex(digest);
}

ordered_json build_snapshot(const ExplorerWindow& explorer)
{
    // The lookup helpers are given a non-const root; the snapshot itself only reads from it.
    auto& root = const_cast<ExplorerWindow&>(explorer);
    // When no widget with that id is a FileView, view and scroll stay null, and the snapshot falls
    // back to null rectangles and zero offsets.
    auto* view = dynamic_cast<views::FileView*>(kavo_ui::find_widget_by_id(root, "file_view"));
    kavo_ui::Scrollable* scroll = view ? dynamic_cast<kavo_ui::Scrollable*>(kavo_ui::find_parent(root, *view)) : nullptr;

    std::optional<kavo_ui::Rect> root_rect = explorer.bounds();
    std::optional<kavo_ui::Rect> viewport = scroll ? std::optional(scroll->viewport()) : std::nullopt;
    std::optional<kavo_ui::Rect> content = view ? std::optional(view->bounds()) : std::nullopt;
    bool ready = !explorer.pane().loading() && !explorer.pane().load_error() && usable(root_rect) && usable(viewport) && usable(content);

    const auto& entries = explorer.pane().folder().entries();
    ordered_json indices = ordered_json::array();
    ordered_json names = ordered_json::array();
    for (size_t i : explorer.pane().folder().selection().selected()) {
        indices.push_back(i);
        // An index past the end of the entries gets an empty name, so the index and name arrays
        // stay the same length.
        names.push_back(i < entries.size() ? entries[i].name : std::string());
    }
    auto primary = explorer.pane().folder().selection().focused();
    // Without a view, the cursor is NaN in both axes, which number_or_null writes as nulls.
    kavo_ui::Point cursor = view ? view->last_cursor()
                                 : kavo_ui::Point{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};

    ordered_json snapshot;
    snapshot["app"] = k_app_id;
    snapshot["view_id"] = "file_view";
    snapshot["directory"] = kavo_services::lossy_utf8(explorer.pane().folder().current_dir());
    snapshot["entry_count"] = entries.size();
    snapshot["order_hash"] = order_hash(entries);
    snapshot["hash_algorithm"] = "sha256";
    snapshot["ready"] = ready;
    snapshot["is_loading"] = explorer.pane().loading();
    snapshot["has_error"] = explorer.pane().load_error().has_value();
    auto pending = explorer.thumbnails().pending();
    snapshot["thumbnail_pending"] = pending ? ordered_json(*pending) : ordered_json(nullptr);
    snapshot["selected_indices"] = std::move(indices);
    snapshot["selected_names"] = std::move(names);
    snapshot["primary_index"] = primary ? ordered_json(*primary) : ordered_json(nullptr);
    snapshot["offset_x"] = scroll ? scroll->offset_x() : 0.0f;
    snapshot["offset_y"] = scroll ? scroll->offset_y() : 0.0f;
    snapshot["offset_units"] = "pixels";
    snapshot["last_cursor"] = {number_or_null(cursor.x), number_or_null(cursor.y)};
    snapshot["root_rect"] = rect_json(explorer.bounds());
    snapshot["viewport_rect"] = viewport ? rect_json(*viewport) : ordered_json(nullptr);
    snapshot["content_rect"] = content ? rect_json(*content) : ordered_json(nullptr);
    snapshot["view_mode"] = model::to_string(explorer.pane().folder().view_mode());
    snapshot["sort_by"] = model::to_string(explorer.pane().folder().sort_by());
    snapshot["sort_order"] = model::to_string(explorer.pane().folder().sort_order());
    // The list's columns where they are drawn, left to right, for tests that press on them.
    auto columns = ordered_json::array();
    if (explorer.pane().folder().view_mode() == model::ViewMode::List) {
        const auto& geometry = explorer.pane().file_view().geometry();
        for (auto column : geometry.shown_columns()) {
            // The table is indexed by the column's enum value, so its order must follow that
            // enum's order.
            static constexpr const char* k_words[] = {"name", "size", "type", "modified", "origin", "deleted"};
            auto span = *geometry.column(column);
            columns.push_back({{"column", k_words[size_t(column)]}, {"left", span.first}, {"right", span.second}});
        }
    }
    snapshot["columns"] = std::move(columns);
    return snapshot;
}

}
