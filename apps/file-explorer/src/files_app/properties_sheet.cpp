/*
 * Fills a Sheet for one directory entry: the entry's name in the title, then type, location, size
 * and modified time as lines of text. Each fact that is empty or absent becomes the catalogue's
 * "unknown" text.
 */
#include "files_app/properties_sheet.hpp"

#include "i18n/catalog.hpp"
#include "model/column_texts.hpp"
#include "kavo_services/utf8.hpp"

namespace files::app {

Sheet properties_sheet(const model::DirectoryEntry& entry)
{
    const std::string unknown = i18n::t("files-property-unknown");
    // An empty string becomes the unknown text; anything else is kept.
    auto or_unknown = [&](std::string value) { return value.empty() ? unknown : value; };
    Sheet sheet;
    sheet.title = i18n::t_args("files-properties-title", {i18n::arg("name", entry.name)});
    sheet.summary = i18n::t("files-properties-summary");
    std::string type = entry.is_folder ? i18n::t("files-a11y-folder") : or_unknown(entry.mime_type);
    // A path with no parent, such as a bare "b.txt", has an empty parent_path and shows unknown.
    std::string location = or_unknown(kavo_services::lossy_utf8(entry.path.parent_path()));
    // A folder's size would be a walk of everything below it; the listing does not know it.
    std::string size = entry.is_folder ? unknown : model::size_text(entry);
    // The time is formatted only when the entry has one.
    std::string modified = entry.modified ? model::modified_text(entry) : unknown;
    sheet.details = {
        i18n::t_args("files-property-type", {i18n::arg("type", type)}),
        i18n::t_args("files-property-location", {i18n::arg("location", location)}),
        i18n::t_args("files-property-size", {i18n::arg("size", size)}),
        i18n::t_args("files-property-modified", {i18n::arg("time", modified)}),
    };
    return sheet;
}

}
