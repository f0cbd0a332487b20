// Feeds arbitrary bytes to the readers of the checked history (review, outcome, history reads)
// and to the content preview: each must give a record, a refusal or a text, never crash, throw
// or read past the value.
#include "collab/checked_history.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace files::collab;
    std::string_view value(reinterpret_cast<const char*>(data), size);
    if (auto review = parse_review_response(value))
        (void)encode_review_response(*review);
    if (auto response = parse_history_response(value))
        (void)encode_history_response(*response);
    auto read = parse_history_read(value);
    (void)encode_history_read(read);
    (void)content_preview_of(value);
    (void)kavo_collab::FileHistoryReadQueryV1::from_xattr_name(value);
    return 0;
}
