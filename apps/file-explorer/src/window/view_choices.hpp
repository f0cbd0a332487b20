#pragma once

#include "model/folder_model.hpp"
#include "model/natural_order.hpp"
#include "settings/view_file.hpp"

#include "kavo_ui/widgets.hpp"

#include <filesystem>
#include <optional>

namespace files::app {

class WindowHost;

// How the user wants folders shown: list or grid, the order, hidden files, the number order and
// the zoom, applied to the active pane and kept for the next start, with the window's size.
class ViewChoices {
public:
    ViewChoices(WindowHost& host, std::optional<std::filesystem::path> config_dir, kavo_ui::NavShell& shell);

    int zoom() const { return m_zoom; }
    void set_zoom(int step);
    // Takes the view the user chose last (list or grid, hidden files, sort) from the settings,
    // and keeps every later change there.
    void remember();
    // The view and order the user chose for the folder shown, else the last chosen for all.
    void take_folder_choice();
    void set_view_mode(model::ViewMode mode);
    void set_sort(model::SortBy key);
    void sort_by_column(model::SortBy key);
    void set_sort_order(model::SortOrder order);
    void set_show_hidden(bool show);
    void set_number_order(model::NumberOrder order);
    // Keeps the window's size for the next start (when the view choice is kept).
    void remember_window_size(const kavo_ui::Rect& bounds, float ui_scale);

private:
    void save();

    WindowHost& m_host;
    std::optional<std::filesystem::path> m_config_dir;
    kavo_ui::NavShell& m_shell;
    int m_zoom = 0;
    // The real window keeps the view the user chose for the next start; screenshots and tests
    // start from the defaults and leave the file alone.
    bool m_remember = false;
    settings::ViewChoice m_choice;
};

}
