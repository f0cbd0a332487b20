/*
 * Tests the thumbnail cache shared with other programs: URI escaping, flavor choice, reuse of
 * thumbnails another program wrote, and the keys, modes and whole-file writing of the service's
 * own thumbnails. source_picture writes a 600x400 JPEG and keeps its stat in m_stat, from which
 * request_for builds keys in whole seconds. thumbnail_now starts a fresh one-worker service over
 * root() for each call. write_others runs the Python writer through run to make a foreign PNG with
 * chosen text keys, and text_chunks reads such keys back from any PNG.
 */
#include "kavo_services/thumbnails.hpp"

#include "thumbnail_cache.hpp"
#include "thumbnail_test_files.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <map>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// The process environment, passed to the child so it finds python3 through PATH.
extern char** environ;

namespace {

using namespace kavo_services;
using thumb_test::TempDir;
namespace fs = std::filesystem;

// Another program sharing the cache: a PNG writer of its own (Python's zlib, no Qt, no libpng),
// a solid green picture with the text chunks it is given.
constexpr const char* k_other_writer = R"(
import struct, sys, zlib
out, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
rows = b''.join(b'\x00' + b'\x00\xc8\x00' * w for _ in range(h))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
for pair in sys.argv[4:]:
    key, _, value = pair.partition('=')
    png += chunk(b'tEXt', key.encode() + b'\x00' + value.encode())
png += chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')
open(out, 'wb').write(png)
)";

// Starts args[0], found through PATH, and waits for it. Returns its exit code, or -1 if it could
// not start or did not exit normally.
int run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The text chunks of a PNG file in order, and whether each came before the pixels.
struct TextChunk {
    std::string key;
    std::string value;
    bool before_pixels;
};
// Walks the chunks after the 8-byte signature. Each chunk is 4 length bytes, 4 type bytes, its
// data and a 4-byte CRC, hence the step of 12 + length. A tEXt chunk is split at its first NUL
// into key and value.
std::vector<TextChunk> text_chunks(const std::string& png)
{
    std::vector<TextChunk> chunks;
    bool seen_pixels = false;
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(png.data() + at);
        // Big-endian length: the bytes 00 00 01 00 give 256.
        const size_t length = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
        const std::string kind = png.substr(at + 4, 4);
        const std::string data = png.substr(at + 8, length);
        if (kind == "IDAT")
            seen_pixels = true;
        if (kind == "tEXt") {
            const size_t nul = data.find('\0');
            chunks.push_back({data.substr(0, nul), data.substr(nul + 1), !seen_pixels});
        }
        at += 12 + length;
    }
    return chunks;
}

mode_t mode_of(const fs::path& path)
{
    struct stat st {};
    // Gives 0 for a missing file, so any mode check fails then too.
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class SharedCache : public ::testing::Test {
protected:
    fs::path root() const { return m_dir.path() / "thumbnails"; }

    fs::path source_picture(const std::string& name)
    {
        const fs::path path = m_dir.path() / name;
        thumb_test::write_picture(path, thumb_test::make_picture(600, 400, QColor(40, 120, 200)), "jpeg");
        EXPECT_EQ(::stat(path.c_str(), &m_stat), 0);
        return path;
    }

    ThumbRequest request_for(const fs::path& path, ThumbFlavor flavor = ThumbFlavor::Large) const
    {
        return {.path = path,
                .key = ThumbKey::of_path_meta(path, std::nullopt, m_stat.st_mtim.tv_sec * 1000, m_stat.st_size, flavor),
                .category = category_for_path(path),
                .flavor = flavor};
    }

    std::shared_ptr<const ThumbPicture> thumbnail_now(const ThumbRequest& request)
    {
        auto service = ThumbnailService::create(root(), 1);
        service->request_file(request);
        service->block_until_idle();
        return service->picture(request.key);
    }

    fs::path cached(const fs::path& source, const char* flavor = "large") const
    {
        return root() / flavor / thumbs::ThumbCache::file_name(thumbnail_uri(source));
    }

    // What another program would have written for the source.
    void write_others(const fs::path& file, int width, int height, std::vector<std::string> keys)
    {
        // Makes the root, then the flavor folder; a folder that already exists is fine.
        for (const fs::path& dir : {file.parent_path().parent_path(), file.parent_path()})
            if (::mkdir(dir.c_str(), 0700) != 0) {
                ASSERT_EQ(errno, EEXIST);
            }
        std::vector<std::string> args {"python3", "-c", k_other_writer, file.native(), std::to_string(width),
                                       std::to_string(height)};
        args.insert(args.end(), keys.begin(), keys.end());
        ASSERT_EQ(run(args), 0);
    }

    TempDir m_dir;
    struct stat m_stat {};
};

TEST(ThumbnailUri, EscapesAsTheOtherProgramsDo)
{
    struct Row {
        const char* path;
        const char* uri;
    };
    // Spaces, non-ASCII, reserved and control bytes are each escaped as % with uppercase hex; the
    // last row lists characters kept as they are.
    const Row rows[] = {
        {"/home/jens/photos/me.png", "file:///home/jens/photos/me.png"},
        {"/a b/Photo (1).jpg", "file:///a%20b/Photo%20(1).jpg"},
        {"/x/\xc3\xa4.png", "file:///x/%C3%A4.png"},
        {"/x/#?%;\"<>.png", "file:///x/%23%3F%25%3B%22%3C%3E.png"},
        {"/x/\xff\x01", "file:///x/%FF%01"},
        {"/x/a+b,c=d@e:f&g$h!~*'-_.png", "file:///x/a+b,c=d@e:f&g$h!~*'-_.png"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(thumbnail_uri(row.path), row.uri);
    }
    // The example every reader of the cache knows.
    EXPECT_EQ(thumbs::ThumbCache::file_name("file:///home/jens/photos/me.png"), "c6ee772d9e49320e97ec29a7eb5b1697.png");
}

TEST(ThumbFlavors, SideChoosesTheSmallestFlavorThatHoldsIt)
{
    struct Row {
        float pixels;
        ThumbFlavor flavor;
    };
    // 128 still fits Normal, but anything above it, even 128.5, needs Large; Large ends at 256,
    // and sides past 1024 stay at XXLarge.
    const Row rows[] = {{48, ThumbFlavor::Normal},  {128, ThumbFlavor::Normal},   {128.5f, ThumbFlavor::Large},
                        {256, ThumbFlavor::Large},  {300, ThumbFlavor::XLarge},   {1024, ThumbFlavor::XXLarge},
                        {4000, ThumbFlavor::XXLarge}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pixels);
        EXPECT_EQ(flavor_for_side(row.pixels), row.flavor);
    }
}

TEST_F(SharedCache, AnotherProgramsThumbnailIsUsedOnlyWhileItDescribesTheFile)
{
    const fs::path source = source_picture("photo.jpg");
    const std::string uri = thumbnail_uri(source);
    const std::string mtime = std::to_string(m_stat.st_mtim.tv_sec);
    const std::string size = std::to_string(m_stat.st_size);
    struct Row {
        const char* name;
        const char* folder;
        int side;
        std::vector<std::string> keys;
        int expected_width;  // 0: ours, decoded from the source
    };
    // A foreign thumbnail counts only when its URI and MTime match; Size is checked only when
    // present. A larger flavor is scaled down, 512 to 256, while a smaller flavor or a picture too
    // large for its flavor is ignored.
    const Row rows[] = {
        {"all keys", "large", 256, {"Thumb::URI=" + uri, "Thumb::MTime=" + mtime, "Thumb::Size=" + size}, 256},
        {"no size key", "large", 200, {"Thumb::URI=" + uri, "Thumb::MTime=" + mtime}, 200},
        {"larger flavor, scaled down", "x-large", 512, {"Thumb::URI=" + uri, "Thumb::MTime=" + mtime}, 256},
        {"wrong time", "large", 256, {"Thumb::URI=" + uri, "Thumb::MTime=" + std::to_string(m_stat.st_mtim.tv_sec - 1)}, 0},
        {"time not a number", "large", 256, {"Thumb::URI=" + uri, "Thumb::MTime=" + mtime + ".5"}, 0},
        {"wrong size", "large", 256, {"Thumb::URI=" + uri, "Thumb::MTime=" + mtime, "Thumb::Size=1"}, 0},
        {"no time", "large", 256, {"Thumb::URI=" + uri}, 0},
        {"another file's", "large", 256, {"Thumb::URI=" + uri + "x", "Thumb::MTime=" + mtime}, 0},
        {"smaller flavor", "normal", 128, {"Thumb::URI=" + uri, "Thumb::MTime=" + mtime}, 0},
        {"too large for its flavor", "large", 300, {"Thumb::URI=" + uri, "Thumb::MTime=" + mtime}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from an empty cache, so no earlier row's file can answer.
        fs::remove_all(root());
        const fs::path theirs = cached(source, row.folder);
        write_others(theirs, row.side, row.side, row.keys);
        const std::string their_bytes = thumb_test::read_bytes(theirs);

        auto picture = thumbnail_now(request_for(source));
        ASSERT_TRUE(picture);
        // The middle pixel: row height/2 times the width, plus width/2.
        const uint32_t middle = picture->pixels[static_cast<size_t>(picture->height / 2 * picture->width + picture->width / 2)];
        if (row.expected_width) {
            EXPECT_EQ(picture->width, row.expected_width);
            // The opaque green of the other writer's rows shows that their file was used.
            EXPECT_EQ(middle, 0xff00c800u);
            // Using their thumbnail leaves their file untouched.
            EXPECT_EQ(thumb_test::read_bytes(theirs), their_bytes);
        } else {
            EXPECT_EQ(picture->width, 256);
            // Ours is 600x400 scaled to 256 wide: 170.67 high, stored as 170.
            EXPECT_EQ(picture->height, 170);
            EXPECT_NE(middle, 0xff00c800u);
            // The outdated one is replaced by ours, which describes the file.
            const auto keys = text_chunks(thumb_test::read_bytes(cached(source)));
            ASSERT_FALSE(keys.empty());
            EXPECT_EQ(keys.front().value, uri);
        }
    }
}

TEST_F(SharedCache, OurThumbnailsCarryTheKeysAndArePrivate)
{
    // Under a umask that would leave everything open to everyone.
    const mode_t old_umask = ::umask(0);
    // A space, parentheses and non-ASCII bytes, to check the escaping stored in Thumb::URI.
    const fs::path source = source_picture("a b(1)\xc3\xa9.jpg");
    auto picture = thumbnail_now(request_for(source));
    ASSERT_TRUE(picture);
    EXPECT_EQ(mode_of(cached(source)), 0600u);
    EXPECT_EQ(mode_of(root()), 0700u);
    EXPECT_EQ(mode_of(root() / "large"), 0700u);

    // An outdated thumbnail another program left readable to others is replaced, and private.
    const fs::path other = source_picture("other.jpg");
    // MTime=1 never matches the source, so this foreign file is outdated.
    write_others(cached(other), 256, 256, {"Thumb::URI=" + thumbnail_uri(other), "Thumb::MTime=1"});
    ::chmod(cached(other).c_str(), 0644);
    ASSERT_TRUE(thumbnail_now(request_for(other)));
    EXPECT_EQ(mode_of(cached(other)), 0600u);
    ::umask(old_umask);

    ASSERT_EQ(::stat(source.c_str(), &m_stat), 0);
    const std::string png = thumb_test::read_bytes(cached(source));
    std::map<std::string, std::string> keys;
    for (const TextChunk& chunk : text_chunks(png)) {
        // Every text chunk must come before the first IDAT chunk.
        EXPECT_TRUE(chunk.before_pixels) << chunk.key;
        keys[chunk.key] = chunk.value;
    }
    EXPECT_EQ(keys["Thumb::URI"], "file://" + (m_dir.path() / "a%20b(1)%C3%A9.jpg").native());
    EXPECT_EQ(keys["Thumb::MTime"], std::to_string(m_stat.st_mtim.tv_sec));
    EXPECT_EQ(keys["Thumb::Size"], std::to_string(m_stat.st_size));
    const QImage image = QImage::fromData(QByteArray::fromStdString(png), "png");
    EXPECT_EQ(image.size(), QSize(256, 170));
    EXPECT_TRUE(image.hasAlphaChannel());
    // Written whole and renamed: no temporary file stays beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(root() / "large"), fs::directory_iterator()), 2);
}

TEST_F(SharedCache, FlavorDecidesTheSizeAndTheFolder)
{
    const fs::path source = m_dir.path() / "wide.png";
    thumb_test::write_picture(source, thumb_test::make_picture(2000, 1000), "png");
    ASSERT_EQ(::stat(source.c_str(), &m_stat), 0);
    struct Row {
        ThumbFlavor flavor;
        const char* folder;
        int width;
    };
    // The source is 2000x1000, so each flavor's size is the width and the height is half of it.
    const Row rows[] = {{ThumbFlavor::Normal, "normal", 128},
                        {ThumbFlavor::Large, "large", 256},
                        {ThumbFlavor::XLarge, "x-large", 512},
                        {ThumbFlavor::XXLarge, "xx-large", 1024}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.folder);
        auto picture = thumbnail_now(request_for(source, row.flavor));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, row.width);
        EXPECT_EQ(picture->height, row.width / 2);
        EXPECT_TRUE(fs::is_regular_file(cached(source, row.folder)));
    }
}

}
