// Feeds arbitrary bytes to every reader of the collaborative projections: each must give a record
// or nothing, never crash, throw or read past the value, whatever the bytes.
#include "model/projection_parsers.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace files::collab;
    std::string_view value(reinterpret_cast<const char*>(data), size);
    if (auto m = parse_metadata(value))
        (void)m->properties.validate();
    if (auto h = parse_history(value))
        (void)h->open_conflicts();
    if (auto s = parse_share(value))
        (void)s->active_grants();
    (void)parse_availability(value);
    static const Uuid k_conflict{0x99, 0x99, 0x99, 0x99, 0, 0, 0x40, 0, 0x80};
    (void)parse_merge_preflight(value, k_conflict);
    (void)parse_sync_state(value);
    (void)parse_record_id(value);
    (void)parse_content_hash(value);
    (void)parse_thumbnail(value);
    (void)parse_share_control(value);
    return 0;
}
