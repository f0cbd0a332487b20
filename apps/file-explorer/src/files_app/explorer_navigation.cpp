/*
 * Each move reads the folder's listing generation, asks the folder to change place, then calls
 * loaded(), so dependents refresh only when the listing changed. navigate and go_up first let the
 * remote browser take the move.
 */
#include "files_app/file_explorer_widget.hpp"

namespace files::app {

void FileExplorerWidget::navigate(const std::filesystem::path& path)
{
    if (m_remote.navigate(path))
        return;
    uint64_t before = pane().folder().listing_generation();
    pane().folder().navigate(path);
    loaded(before);
}

void FileExplorerWidget::go_back()
{
    uint64_t before = pane().folder().listing_generation();
    pane().folder().go_back();
    loaded(before);
}

void FileExplorerWidget::go_forward()
{
    uint64_t before = pane().folder().listing_generation();
    pane().folder().go_forward();
    loaded(before);
}

void FileExplorerWidget::go_up()
{
    if (m_remote.go_up())
        return;
    uint64_t before = pane().folder().listing_generation();
    pane().folder().go_up();
    loaded(before);
}

}
