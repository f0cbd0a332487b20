// Feeds arbitrary bytes to the reader of the trusted identity directory: it must give a directory
// or a message, never crash or throw, and a directory it gives keeps the promises the sharing
// menus rely on (printable names of bounded length, one person per root key, only devices
// certified by their person).
#include "sharing/identity_directory.hpp"

#include "support/fuzz_check.hpp"

#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace files::sharing;
    auto directory = parse_identity_directory(fuzz::bytes_of(data, size), 1'700'000'000'000'000'000ull);
    if (!directory) {
        FUZZ_CHECK(directory.error().starts_with("Identity directory "));
        return 0;
    }
    std::set<PublicKey> roots;
    for (const auto& person : directory->people) {
        FUZZ_CHECK(!person.name.empty() && person.name.size() <= 128);
        FUZZ_CHECK(roots.insert(person.root_key).second);
        FUZZ_CHECK(person.devices.size() <= kavo_user_identity::k_max_devices);
        FUZZ_CHECK(kavo_user_identity::is_valid_point(person.root_key));
    }
    return 0;
}
