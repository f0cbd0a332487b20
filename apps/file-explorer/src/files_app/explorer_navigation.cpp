#include "files_app/file_explorer_widget.hpp"

namespace files::app {

void FileExplorerWidget::navigate(const std::filesystem::path& path)
{
    uint64_t before = m_folder.listing_generation();
    m_folder.navigate(path);
    loaded(before);
}

void FileExplorerWidget::go_back()
{
    uint64_t before = m_folder.listing_generation();
    m_folder.go_back();
    loaded(before);
}

void FileExplorerWidget::go_forward()
{
    uint64_t before = m_folder.listing_generation();
    m_folder.go_forward();
    loaded(before);
}

void FileExplorerWidget::go_up()
{
    uint64_t before = m_folder.listing_generation();
    m_folder.go_up();
    loaded(before);
}

}
