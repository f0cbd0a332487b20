/*
 * Fills a FolderSources value with three functions: archive path splitting, archive folder listing
 * and the leftover check.
 */
#include "archives/folder_sources.hpp"

#include "archives/archive_browse.hpp"
#include "archives/archive_paths.hpp"
#include "fileops/leftovers.hpp"

namespace files::fileops {

model::FolderSources folder_sources()
{
    return {
        .split_archive_path = split_archive_path,
        .list_archive_folder = list_archive_folder,
        .may_be_leftover = may_be_leftover,
    };
}

}
