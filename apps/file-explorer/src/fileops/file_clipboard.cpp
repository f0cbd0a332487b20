#include "fileops/file_clipboard.hpp"

#include "kavo_services/paths.hpp"

#include <string_view>

namespace files::fileops {

std::vector<std::filesystem::path> items_to_move(const std::vector<std::filesystem::path>& dragged,
                                                 const std::filesystem::path& target)
{
    std::vector<std::filesystem::path> out;
    for (const auto& item : dragged) {
        if (item.parent_path() == target || item == target || kavo_services::path_is_within(target, item))
            continue;
        out.push_back(item);
    }
    return out;
}

std::filesystem::path member_path(const std::filesystem::path& archive, const std::filesystem::path& item)
{
    std::string_view text(item.native());
    std::string_view base(archive.native());
    if (!text.starts_with(base))
        return {};
    text.remove_prefix(base.size());
    // "photos.zip" is not a folder of "photos.zipper".
    if (!text.empty() && text.front() != '/' && !base.ends_with('/'))
        return {};
    size_t start = text.find_first_not_of('/');
    return std::filesystem::path(std::string(start == std::string_view::npos ? std::string_view() : text.substr(start)));
}

void FileClipboard::index_cut_items()
{
    m_cut_index.clear();
    if (cut)
        for (const auto& item : items)
            m_cut_index.insert(item.native());
}

}
