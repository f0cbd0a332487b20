// The header of an image file, for its pixel size in the Properties sheet.
#include "fileops/image_size.hpp"
#include "support/fuzz_check.hpp"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace files::fileops;
    auto found = image_size_of({data, size});
    if (found) {
        FUZZ_CHECK(found->width > 0 && found->height > 0);
        // The size comes from the header: more bytes after it never change it.
        std::vector<uint8_t> longer(data, data + size);
        longer.resize(size + 64, 0);
        FUZZ_CHECK(image_size_of(longer) == found);
    }
    return 0;
}
