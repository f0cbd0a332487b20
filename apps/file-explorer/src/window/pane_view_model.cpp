/*
 * Builds the file view's model for one pane from its folder state, the window's input and file
 * operations, and the thumbnail binder. The model holds pointers and lambdas that refer to the
 * pane, its folder, the binder and the host's file operations, so it may be used only while those
 * live. set_column_sources adds the column data last, to the model already filled.
 */
#include "window/pane_view_model.hpp"

#include "window/thumbnail_binder.hpp"
#include "window/trash_controller.hpp"
#include "window/window_parts.hpp"
#include "pane/placeholder.hpp"
#include "settings/zoom_file.hpp"

namespace files::app {

namespace {

void set_column_sources(views::FileView::Model& model, Pane& shown)
{
    const auto& folder = shown.folder();
    // The Trash's own columns at its top only: below it are ordinary folders of deleted items.
    auto trash = TrashController::folder();
    bool local = !folder.presenting();
    // The Trash's columns apply only to a local folder whose normalized path equals the Trash
    // folder itself.
    bool trash_top = trash && local && folder.current_dir().lexically_normal() == *trash;
    shown.columns().follow(folder.current_dir(), folder.listing_generation(), folder.show_hidden(), trash_top);
    // Remote and archive folders are not folders of this machine to count.
    if (local && !folder.archive())
        model.item_count = [&shown](const model::DirectoryEntry& e) { return shown.columns().item_count(e.path.fs()); };
    if (trash_top) {
        model.columns = views::ColumnSet::Trash;
        model.trashed_from = [&shown](const model::DirectoryEntry& e) { return shown.columns().trashed_from(e.path.fs()); };
    }
}

}

views::FileView::Model pane_view_model(Pane& shown, bool active, WindowHost& host, ThumbnailBinder& thumbs)
{
    const auto& folder = shown.folder();
    shown.set_laid_out_version(folder.entries_version());
    auto error = shown.load_error();
    PlaceholderState state{shown.loading(), &error, folder.entries().size(), TrashController::contains(folder.current_dir()),
                           &folder.current_dir()};
    shown.show_placeholder(placeholder_for(state));
    views::FileView::Model model;
    model.entries = &folder.entries();
    model.selection = &folder.selection();
    model.view_mode = folder.view_mode();
    model.sort_by = folder.sort_by();
    model.sort_order = folder.sort_order();
    model.zoom = settings::zoom_factor(host.view_choices().zoom());
    // Keyboard focus shows only in the active pane, while the view holds focus and its path bar is
    // not being edited.
    model.focused = active && host.input().focus_area() == FocusArea::View && !shown.path_bar().editing();
    model.drop_target = active ? host.input().drag().view_target() : std::nullopt;
    model.renaming = active ? host.files().renaming_index() : std::nullopt;
    model.thumbnails = [&thumbs, &shown](const model::DirectoryEntry& e) { return thumbs.image_for(e, shown.folder()); };
    const FileOperations& files = host.files();
    // The cut test is set only while the clipboard holds a cut of at least one item.
    if (files.clipboard().cut && !files.clipboard().empty())
        model.is_cut = [&files](const model::DirectoryEntry& e) { return files.clipboard().holds_cut(e.path); };
    set_column_sources(model, shown);
    return model;
}

}
