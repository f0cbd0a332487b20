#pragma once

#include "model/mime_type.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace files::model {

// The MIME type of an entry from its name: the text after the last dot (a name whose only dot
// is its first byte has none); application/octet-stream when there is none or it is not UTF-8.
std::string mime_type_for_name(std::string_view name);

// mime_type_for_name for the many names of one folder, which share a few extensions: each
// extension is looked up once and its type kept.
class MimeTypes {
public:
    // The reference stays valid until the next call.
    const MimeType& for_name(std::string_view name);

private:
    // Longer extensions are rare and looked up every time.
    static constexpr size_t k_kept_extension_bytes = 16;
    struct Slot {
        bool filled = false;
        std::string extension;
        MimeType type;
    };
    std::array<Slot, 64> m_slots {};
    MimeType m_looked_up;
    MimeType m_no_extension = mime_type_for_name("");
};

// The local zone's UTC offset at an instant. localtime_r costs about a microsecond, and the items
// of a folder (or an archive) cluster in time, so offsets are kept per hour. An hour is cached only
// when its first and last second have the same offset (no zone changes twice within one hour); an
// hour that holds a change is asked per instant.
class UtcOffsets {
public:
    int32_t at(int64_t seconds);
    // The instant at which the local wall clock showed `wall_seconds` (counted as if it were
    // UTC), for times stored without a zone, such as a ZIP member's. A wall-clock time that
    // occurs twice or never around a change of the offset gets one of the nearby instants.
    int64_t instant_of_wall_clock(int64_t wall_seconds);

private:
    struct Slot {
        int64_t hour = 0;
        int32_t offset = 0;
        bool filled = false;
    };
    std::array<Slot, 256> m_slots {};
};

}
