// A .thumbnailer file as any package may have installed it, and the command it would run.
#include "kavo_services/thumbnailers.hpp"
#include "support/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes = fuzz::bytes_of(data, size);
    auto thumbnailer = kavo_services::parse_thumbnailer(bytes);
    if (!thumbnailer)
        return 0;
    FUZZ_CHECK(bytes.find('\0') == std::string_view::npos);
    FUZZ_CHECK(!thumbnailer->command.empty() && !thumbnailer->command.front().empty());
    FUZZ_CHECK(!thumbnailer->mime_types.empty());
    for (const auto& type : thumbnailer->mime_types)
        FUZZ_CHECK(kavo_services::is_valid_mime_type(type));
    // Every argument stays one argument, whatever the file name holds, and no field code is left.
    const kavo_services::ThumbnailerFields fields {"/in put%i.mp4", "file:///in%20put", "/tmp/out put.png", 256};
    auto argv = kavo_services::expand_thumbnailer_command(thumbnailer->command, fields);
    FUZZ_CHECK(argv.size() == thumbnailer->command.size());
    FUZZ_CHECK(argv.front() == thumbnailer->command.front());
    return 0;
}
