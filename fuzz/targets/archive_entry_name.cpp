// A member name as an archive stores it, before it becomes a path under the extraction folder.
#include "archives/archive_paths.hpp"
#include "support/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view name = fuzz::bytes_of(data, size);
    auto normalized = files::fileops::normalize_entry_name(name);
    auto sanitized = files::fileops::sanitize_entry_path(name);
    FUZZ_CHECK(normalized.has_value() == sanitized.has_value() || (normalized && normalized->empty()));
    if (!normalized)
        return 0;
    // Relative, every component an ordinary name, and settled: normalizing again changes nothing.
    const std::string& path = *normalized;
    FUZZ_CHECK(!path.starts_with('/'));
    FUZZ_CHECK(path.find("//") == std::string::npos);
    FUZZ_CHECK(!path.ends_with('/'));
    FUZZ_CHECK(!fuzz::has_parent_component(path));
    FUZZ_CHECK(path != "." && !path.starts_with("./") && !path.ends_with("/.") && path.find("/./") == std::string::npos);
    auto again = files::fileops::normalize_entry_name(path);
    FUZZ_CHECK(again && *again == path);
    if (sanitized) {
        FUZZ_CHECK(sanitized->native() == path);
        FUZZ_CHECK(sanitized->is_relative());
        FUZZ_CHECK(*sanitized->lexically_normal().begin() != "..");
    }
    return 0;
}
