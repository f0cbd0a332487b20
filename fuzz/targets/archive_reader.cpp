// An archive as anyone may have made it, read member by member the way browsing and extraction
// read it. The first byte picks the reader (ZIP, gzip-compressed TAR, TAR), the rest is the file.
#include "archives/archive_limits.hpp"
#include "archives/archive_reader.hpp"
#include "support/fuzz_check.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using files::fileops::ArchiveMember;
using files::fileops::UniqueFd;

UniqueFd memory_file(std::string_view bytes)
{
    UniqueFd fd(::memfd_create("archive", MFD_CLOEXEC));
    FUZZ_CHECK(fd);
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        FUZZ_CHECK(n > 0);
        done += size_t(n);
    }
    return fd;
}

void check_member(const ArchiveMember& member)
{
    const std::string& path = member.path;
    FUZZ_CHECK(!path.empty() || member.type == ArchiveMember::Type::Folder);
    FUZZ_CHECK(!path.starts_with('/') && !path.ends_with('/'));
    FUZZ_CHECK(path.find("//") == std::string::npos);
    FUZZ_CHECK(!fuzz::has_parent_component(path));
    FUZZ_CHECK(path != "." && !path.starts_with("./") && !path.ends_with("/.") && path.find("/./") == std::string::npos);
    FUZZ_CHECK(member.mtime_nanoseconds < 1'000'000'000);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using files::fileops::ArchiveKind;
    if (size == 0)
        return 0;
    static constexpr ArchiveKind k_kinds[] = {ArchiveKind::Zip, ArchiveKind::TarGz, ArchiveKind::Tar};
    ArchiveKind kind = k_kinds[data[0] % 3];
    auto reader = files::fileops::ArchiveReader::open(memory_file(fuzz::bytes_of(data + 1, size - 1)), kind);
    if (!reader)
        return 0;

    UniqueFd out(::memfd_create("member", MFD_CLOEXEC));
    FUZZ_CHECK(out);
    uint64_t members = 0;
    uint64_t declared = 0;
    for (;;) {
        auto member = (*reader)->next();
        if (!member || !*member)
            break;
        check_member(**member);
        ++members;
        declared += (*member)->declared_size;
        FUZZ_CHECK(members <= files::fileops::k_max_archive_entries);
        FUZZ_CHECK(declared <= files::fileops::k_max_expanded_bytes);
        if ((*member)->type != ArchiveMember::Type::File)
            continue;
        // A member's data is exactly its declared size, or the member fails.
        FUZZ_CHECK(::ftruncate(out.get(), 0) == 0);
        auto copied = (*reader)->copy_data_to(out.get());
        struct stat st {};
        FUZZ_CHECK(::fstat(out.get(), &st) == 0);
        FUZZ_CHECK(uint64_t(st.st_size) <= (*member)->declared_size);
        if (copied)
            FUZZ_CHECK(uint64_t(st.st_size) == (*member)->declared_size);
    }
    return 0;
}
