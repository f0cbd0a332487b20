// A multistatus answer to a folder listing, and the entries it gives.
#include "remote/propfind.hpp"
#include "support/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace files::remote;
    static const RemoteUrl folder = *RemoteUrl::parse("https://dav.example/remote.php/dav/files/ann/Docs/");
    auto entries = parse_propfind(fuzz::bytes_of(data, size), folder);
    if (!entries)
        return 0;
    for (const RemoteEntry& entry : *entries) {
        // Every entry lies inside the folder on its origin, is not the folder, and has a name.
        FUZZ_CHECK(folder.contains(entry.url));
        FUZZ_CHECK(!entry.url.same_place(folder));
        FUZZ_CHECK(!entry.name.empty());
        FUZZ_CHECK(entry.is_folder == entry.url.is_collection());
        // The URL requests go to reads back as the same place.
        auto again = RemoteUrl::parse(entry.url.text());
        FUZZ_CHECK(again && again->same_place(entry.url));
    }
    return 0;
}
