// The nearby service's replies, as they arrive on the action channel.
#include "nearby_send/nearby_reply.hpp"
#include "support/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto json = nlohmann::ordered_json::parse(fuzz::bytes_of(data, size), nullptr, false);
    if (json.is_discarded())
        return 0;
    auto reply = files::nearby::decode_reply(json);
    if (!reply) {
        FUZZ_CHECK(!reply.error().empty());
        return 0;
    }
    // Whatever is accepted names its items safely and reads back the same.
    if (const auto* state = std::get_if<files::nearby::StateReply>(&*reply)) {
        for (const auto& offer : state->offers)
            FUZZ_CHECK(!files::nearby::unsafe_item_name(offer.item));
        for (const auto& destination : state->destinations)
            FUZZ_CHECK(destination.path.is_absolute());
    }
    auto again = files::nearby::decode_reply(files::nearby::reply_json(*reply));
    FUZZ_CHECK(again && *again == *reply);
    return 0;
}
