#pragma once

#include "thumbnail_image.hpp"

#include "kavo_services/mime_hierarchy.hpp"
#include "kavo_services/thumbnailers.hpp"

namespace kavo_services::thumbs {

enum class ThumbSource {
    // The file's own bytes.
    Content,
    // The picture the platform stores in the user.kavo.thumb attribute of a file whose content is
    // not on this machine.
    PlatformAttribute,
};

ThumbSource source_for(const ThumbRequest& request);

// The installed thumbnailer programs and what they run under.
struct ExternalThumbnailers {
    ThumbnailerTable table;
    MimeHierarchy types;
    ThumbnailerLimits limits;

    // The thumbnailer for the request's type (from its file name when the request names none).
    const Thumbnailer* find(const ThumbRequest& request) const;
};

// Decodes the request's picture from its source, at the request's flavor. External requests run
// the thumbnailer `externals` has for them, whose output counts only when it decodes as a PNG.
Decoded make_thumbnail(const ThumbRequest& request, ThumbSource source,
                       const ExternalThumbnailers* externals = nullptr);

}
