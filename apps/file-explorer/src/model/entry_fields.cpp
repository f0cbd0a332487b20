/*
 * Maps an entry's name to a MIME type and an instant to the local zone's UTC offset, each behind a
 * small cache. mime_type_for_name takes the text after the last dot and asks the MIME service.
 * MimeTypes::for_name keeps results in 64 slots chosen by a hash of the extension. UtcOffsets::at
 * asks localtime_r and keeps one offset per hour, and instant_of_wall_clock calls it twice.
 */
#include "model/entry_fields.hpp"

#include "kavo_services/mime.hpp"
#include "kavo_services/utf8.hpp"

#include <ctime>

namespace files::model {

namespace {

int32_t utc_offset_by_localtime(int64_t seconds)
{
    time_t t = static_cast<time_t>(seconds);
    struct tm local;
    if (!::localtime_r(&t, &local))
        return 0;
    // tm_gmtoff is seconds east of UTC; a failed conversion reads as offset 0.
    return static_cast<int32_t>(local.tm_gmtoff);
}

}

std::string mime_type_for_name(std::string_view name)
{
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::string(kavo_services::k_octet_stream);
    std::string_view extension = name.substr(dot + 1);
    if (!kavo_services::is_valid_utf8(extension))
        return std::string(kavo_services::k_octet_stream);
    return kavo_services::mime_type_for_extension(extension);
}

const MimeType& MimeTypes::for_name(std::string_view name)
{
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return m_no_extension;
    std::string_view extension = name.substr(dot + 1);
    // Overwrites m_looked_up, so the returned reference lasts only until the next call.
    if (extension.size() > k_kept_extension_bytes) {
        m_looked_up = mime_type_for_name(name);
        return m_looked_up;
    }
    // FNV-1a; a slot holds the last extension that hashed to it.
    uint32_t hash = 2166136261u;
    for (char c : extension)
        hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    Slot& slot = m_slots[hash % m_slots.size()];
    // Two extensions sharing a slot replace each other; the string compare keeps a collision from
    // returning the wrong type.
    if (!slot.filled || slot.extension != extension) {
        slot.extension.assign(extension);
        slot.type = mime_type_for_name(name);
        slot.filled = true;
    }
    return slot.type;
}

int32_t UtcOffsets::at(int64_t seconds)
{
    // Far outside the calendar's range the hour arithmetic below could overflow.
    constexpr int64_t k_cacheable = int64_t(1) << 50;
    if (seconds <= -k_cacheable || seconds >= k_cacheable)
        return utc_offset_by_localtime(seconds);
    // Rounds toward negative infinity: seconds -1 gives hour -1, so each hour spans [hour*3600,
    // hour*3600+3599].
    int64_t hour = seconds >= 0 ? seconds / 3600 : -((-seconds + 3599) / 3600);
    Slot& slot = m_slots[static_cast<size_t>(hour) % m_slots.size()];
    if (slot.filled && slot.hour == hour)
        return slot.offset;
    int32_t first = utc_offset_by_localtime(hour * 3600);
    int32_t last = utc_offset_by_localtime(hour * 3600 + 3599);
    if (first != last)
        return utc_offset_by_localtime(seconds);
    slot = {hour, first, true};
    return first;
}

int64_t UtcOffsets::instant_of_wall_clock(int64_t wall_seconds)
{
    // The offset at a first guess, then the offset at the instant that guess gives.
    int64_t guess = wall_seconds - at(wall_seconds);
    // With offset +3600 throughout, wall 7200 gives guess 3600 and instant 3600.
    return wall_seconds - at(guess);
}

}
