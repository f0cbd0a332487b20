#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// A frame is a 4-byte big-endian length followed by exactly that many payload bytes. A payload
// is never empty and never longer than k_max_payload, so a frame's length can be checked before
// anything of its body is read or allocated.
namespace files::service_channel {

inline constexpr size_t k_max_payload = 131072;
inline constexpr size_t k_frame_header_size = 4;

inline constexpr bool payload_size_fits(uint64_t size) { return size >= 1 && size <= k_max_payload; }

inline constexpr std::array<uint8_t, k_frame_header_size> frame_header(uint32_t size)
{
    return {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
}

inline constexpr uint32_t frame_size(const std::array<uint8_t, k_frame_header_size>& header)
{
    return uint32_t(header[0]) << 24 | uint32_t(header[1]) << 16 | uint32_t(header[2]) << 8 | uint32_t(header[3]);
}

}
