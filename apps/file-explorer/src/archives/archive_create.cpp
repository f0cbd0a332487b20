/*
 * Writes the sources into a part file and commits it to `zip_path` only after the writer has
 * finished; an early return skips the commit.
 */
#include "archives/archive_create.hpp"

#include "archives/utf8_names_scope.hpp"
#include "archives/zip_part_file.hpp"
#include "archives/zip_writer.hpp"

#include "i18n/catalog.hpp"
#include "kavo_services/error.hpp"
#include "kavo_services/utf8.hpp"

#include <fcntl.h>

namespace files::fileops {

using kavo_services::Error;

std::expected<ZipSummary, Error> create_zip(const std::filesystem::path& zip_path, const std::vector<std::filesystem::path>& sources)
{
    ZipPartFile part = KAVO_TRY(ZipPartFile::create(zip_path));
    ZipSummary summary;
    {
        Utf8NamesScope utf8_names;
        ZipWriter writer(part.fd());
        KAVO_TRY(writer.open());
        for (const std::filesystem::path& source : sources) {
            std::filesystem::path name = source.filename();
            // A source ending in a slash, such as "/home/docs/", has an empty file name and is
            // refused.
            if (name.empty())
                return std::unexpected(Error::text_only("path has no file name"));
            // AT_FDCWD resolves a relative source against the working directory.
            KAVO_TRY(writer.add(AT_FDCWD, source.c_str(), name.native()));
        }
        // A selection of nothing but links, pipes, sockets or devices would make a valid but
        // empty archive, and a report of success that is none.
        if (writer.members() == 0)
            return std::unexpected(Error::text_only(i18n::t("files-archive-nothing-to-compress")));
        KAVO_TRY(writer.finish());
        // Read here, while the writer still exists.
        summary = {writer.members(), writer.left_out()};
    }
    // Runs after the block, once the writer and the names scope are gone.
    KAVO_TRY(part.commit(zip_path));
    return summary;
}

}
