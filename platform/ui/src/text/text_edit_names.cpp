#include "kavo_ui/text_edit_names.hpp"

namespace kavo_ui {

namespace {

bool ends_with_tar(std::string_view stem)
{
    if (stem.size() < 4)
        return false;
    std::string_view tail = stem.substr(stem.size() - 4);
    static constexpr std::string_view k_tar = ".tar";
    for (size_t i = 0; i < 4; ++i)
        if ((tail[i] | 0x20) != (k_tar[i] | 0x20))
            return false;
    return true;
}

}

TextSelection rename_selection(std::string_view name, bool is_folder)
{
    TextSelection whole{0, name.size()};
    if (is_folder)
        return whole;
    size_t dot = name.rfind('.');
    // A leading dot hides the file, it does not start an extension.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return whole;
    // A compressed tar keeps both parts of its type: renaming "photos.tar.gz" to "photos.gz"
    // would make it another kind of file.
    std::string_view stem = name.substr(0, dot);
    if (ends_with_tar(stem) && stem.size() > 4)
        dot -= 4;
    return {0, dot};
}

}
