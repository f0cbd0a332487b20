/*
 * Tests external thumbnailers: parsing .thumbnailer entries, expanding their field codes, picking
 * one by MIME type, running one under time and memory limits, and the service using them. The
 * Thumbnailers fixture points TMPDIR at its own tmp folder and restores it afterwards, so
 * leftovers() can count run folders left behind. script() writes a shell program and a data folder
 * whose test.thumbnailer names it for video/mp4. It then returns the parsed entry with program set
 * to the script's path.
 */
#include "kavo_services/thumbnailers.hpp"
#include "kavo_services/thumbnails.hpp"

#include "thumbnail_cache.hpp"
#include "thumbnail_test_files.hpp"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace kavo_services;
using thumb_test::TempDir;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

TEST(ThumbnailerFile, ParsesTheEntryAndRefusesWhatCannotRun)
{
    struct Row {
        const char* name;
        const char* text;
        Args command;  // empty: invalid
        Args types;
    };
    // Exec is split like a shell line, with quotes and backslash escapes, and %% is kept for
    // expansion later. An entry is refused without a [Thumbnailer Entry] group, an Exec or a valid
    // type, and for an unknown code such as %f, a code as the program, an unclosed quote or a
    // trailing %.
    const Row rows[] = {
        {"plain", "[Thumbnailer Entry]\nTryExec=t\nExec=t -s %s %u %o\nMimeType=video/mp4;video/webm;\n",
         {"t", "-s", "%s", "%u", "%o"}, {"video/mp4", "video/webm"}},
        {"quoted and escaped", "[Thumbnailer Entry]\nExec=\"/opt/my t\" \"--in=%i\" a\\ b 100%%\nMimeType=font/ttf\n",
         {"/opt/my t", "--in=%i", "a b", "100%%"}, {"font/ttf"}},
        {"other groups around it", "[Other]\nExec=x %o\n[Thumbnailer Entry]\nExec=t %i %o\nMimeType=a/b\n[Thumbnailer Entry]\nExec=y\n",
         {"t", "%i", "%o"}, {"a/b"}},
        {"invalid types dropped", "[Thumbnailer Entry]\nExec=t %o\nMimeType=nonsense;a/b;\n", {"t", "%o"}, {"a/b"}},
        {"no group", "Exec=t %o\nMimeType=a/b\n", {}, {}},
        {"no Exec", "[Thumbnailer Entry]\nMimeType=a/b\n", {}, {}},
        {"no valid type", "[Thumbnailer Entry]\nExec=t %o\nMimeType=nonsense;\n", {}, {}},
        {"unknown field code", "[Thumbnailer Entry]\nExec=t %f %o\nMimeType=a/b\n", {}, {}},
        {"field code in the program", "[Thumbnailer Entry]\nExec=%i %o\nMimeType=a/b\n", {}, {}},
        {"unclosed quote", "[Thumbnailer Entry]\nExec=t \"%o\nMimeType=a/b\n", {}, {}},
        {"ends in a percent", "[Thumbnailer Entry]\nExec=t %o %\nMimeType=a/b\n", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the first Thumbnailer Entry group counts; the later one with Exec=y does not
        // replace it.
        auto parsed = parse_thumbnailer(row.text);
        ASSERT_EQ(parsed.has_value(), !row.command.empty());
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->command, row.command);
        EXPECT_EQ(parsed->mime_types, row.types);
    }
    // The length 40 keeps the embedded NUL inside the Exec line; a text containing NUL is refused.
    EXPECT_FALSE(parse_thumbnailer(std::string("[Thumbnailer Entry]\nExec=t %o\0x\nMimeType=a/b\n", 40)));
}

TEST(ThumbnailerFile, FieldCodesExpandInsideTheirArgumentOnly)
{
    // %s is the size, %i the input path, %o the output path, %u the URI and %% a literal percent.
    const Args command {"/bin/t", "-s", "%s", "%i", "--out=%o", "%u", "100%%", "%s%s"};
    // The path holds shell syntax to show it is passed through as one argument, never interpreted.
    const ThumbnailerFields fields {"/x/a b\"; rm -rf ~ #.mp4", "file:///x/a%20b", "/tmp/o.png", 512};
    // Codes expand inside the argument they appear in, so the argument count never changes.
    EXPECT_EQ(expand_thumbnailer_command(command, fields),
              (Args {"/bin/t", "-s", "512", "/x/a b\"; rm -rf ~ #.mp4", "--out=/tmp/o.png", "file:///x/a%20b", "100%",
                     "512512"}));
}

TEST(ThumbnailerTable, MatchesTheTypeThenItsParentsButNeverEveryFile)
{
    MimeHierarchy types;
    // Makes application/x-special-doc a subclass of application/zip.
    types.add_subclasses("application/x-special-doc application/zip\n");
    ThumbnailerTable table;
    auto add = [&](const char* program, Args mime_types) {
        Thumbnailer t;
        t.command = {program};
        t.program = program;
        t.mime_types = std::move(mime_types);
        table.add(std::move(t));
    };
    add("video", {"video/mp4"});
    add("zip", {"application/zip"});
    add("text", {"text/plain"});
    add("all", {"application/octet-stream"});
    add("second-video", {"video/mp4"});
    struct Row {
        const char* type;
        const char* program;  // nullptr: none
    };
    // The type's own thumbnailer comes first, then a parent's, and the first one added for a type
    // beats second-video. Falling back to application/octet-stream alone never matches, so unknown
    // types get none.
    const Row rows[] = {
        {"video/mp4", "video"},
        {"application/x-special-doc", "zip"},
        {"text/x-csrc", "text"},
        {"application/x-unknown", nullptr},
        {"image/png", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        const Thumbnailer* found = table.find(row.type, types);
        if (!row.program) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->program, row.program);
    }
}

// Thumbnailer programs as shell scripts in a private folder, and the data folders that name them.
class Thumbnailers : public ::testing::Test {
protected:
    Thumbnailers()
    {
        m_fixture = m_dir / "fixture.png";
        thumb_test::write_bytes(m_fixture, thumb_test::encoded(thumb_test::make_picture(300, 150, QColor(200, 0, 0))));
        m_input = m_dir / "clip.mp4";
        thumb_test::write_bytes(m_input, "not really a video");
        // Run folders go here, so a test can see that none is left behind.
        fs::create_directories(m_dir / "tmp");
        // Saved so the destructor can restore it, or unset it if it was not set.
        const char* old = std::getenv("TMPDIR");
        m_old_tmpdir = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TMPDIR", (m_dir / "tmp").c_str(), 1);
    }
    ~Thumbnailers() override
    {
        if (m_old_tmpdir)
            ::setenv("TMPDIR", m_old_tmpdir->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    // A program running `body` with the input as $1, the output as $2 and the size as $3, and a
    // thumbnailer entry for video/mp4 that starts it.
    Thumbnailer script(const std::string& name, const std::string& body)
    {
        const fs::path program = m_dir / (name + ".sh");
        // The fixture's path is written into the script as FIXTURE.
        thumb_test::write_bytes(program, "#!/bin/sh\nFIXTURE='" + m_fixture.native() + "'\n" + body + "\n");
        // owner_all lets the owner run the script.
        fs::permissions(program, fs::perms::owner_all);
        const fs::path folder = m_dir / "data" / name / "thumbnailers";
        fs::create_directories(folder);
        thumb_test::write_bytes(folder / "test.thumbnailer",
                                "[Thumbnailer Entry]\nExec=\"" + program.native() + "\" %i %o %s\nMimeType=video/mp4;\n");
        auto parsed = parse_thumbnailer(thumb_test::read_bytes(folder / "test.thumbnailer"));
        EXPECT_TRUE(parsed);
        // Set to the script's path, so the entry names the program directly.
        parsed->program = program;
        return *parsed;
    }

    size_t leftovers() const
    {
        // Counts what runs left in the private TMPDIR.
        return static_cast<size_t>(std::distance(fs::directory_iterator(m_dir / "tmp"), fs::directory_iterator()));
    }

    TempDir m_dir;
    fs::path m_fixture;
    fs::path m_input;
    std::optional<std::string> m_old_tmpdir;
};

TEST_F(Thumbnailers, RunTakesOnlyAWholeFileAtTheOutputPath)
{
    const fs::path outside = m_dir / "outside.png";
    struct Row {
        const char* name;
        std::string body;
        bool ok;
    };
    // Only a regular file at exactly the output path, from a program that exits with 0, is taken;
    // files elsewhere, links, folders and deaths by signal all fail.
    const Row rows[] = {
        {"writes its picture", "cp \"$FIXTURE\" \"$2\"", true},
        {"sees its arguments", "[ \"$1\" = '" + m_input.native() + "' ] && [ \"$3\" = 256 ] && cp \"$FIXTURE\" \"$2\"", true},
        {"exits with a failure", "cp \"$FIXTURE\" \"$2\"; exit 3", false},
        {"writes nothing", "exit 0", false},
        {"writes outside its output path", "cp \"$FIXTURE\" '" + outside.native() + "'; cp \"$FIXTURE\" \"$2.other\"", false},
        {"links its output to another file", "ln -s \"$FIXTURE\" \"$2\"", false},
        {"makes a folder of its output", "mkdir \"$2\"", false},
        {"killed by a signal", "cp \"$FIXTURE\" \"$2\"; kill -9 $$", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row reuses the name t and overwrites the script.
        auto bytes = run_thumbnailer(script("t", row.body), m_input, "file:///clip.mp4", 256, {});
        ASSERT_EQ(bytes.has_value(), row.ok) << (bytes ? "" : bytes.error().text);
        if (bytes) {
            EXPECT_EQ(*bytes, thumb_test::read_bytes(m_fixture));
        }
        // No run folder remains, whatever the outcome.
        EXPECT_EQ(leftovers(), 0u);
    }
}

TEST_F(Thumbnailers, AHangingThumbnailerIsStoppedWithWhatItStarted)
{
    const fs::path marker = m_dir / "late";
    // The child it leaves behind would write the marker after the run, were it not ended too.
    const Thumbnailer t = script("hang", "(sleep 1; touch '" + marker.native() + "') &\nexec sleep 30");
    const auto start = std::chrono::steady_clock::now();
    auto bytes = run_thumbnailer(t, m_input, "file:///clip.mp4", 256, {.time = std::chrono::milliseconds(300)});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(bytes);
    // Well under the script's 30-second sleep.
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_EQ(leftovers(), 0u);
    // Long enough for the orphan to have written the marker, had it survived.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(Thumbnailers, MemoryIsLimited)
{
    // Asks for 512 MiB before writing its picture.
    const Thumbnailer t = script("greedy", "python3 -c 'b = bytearray(512 << 20)' && cp \"$FIXTURE\" \"$2\"");
    // 512 MiB fits within 4 GiB but not within 256 MiB.
    EXPECT_TRUE(run_thumbnailer(t, m_input, "file:///clip.mp4", 256, {.memory_bytes = 4ull << 30}));
    EXPECT_FALSE(run_thumbnailer(t, m_input, "file:///clip.mp4", 256, {.memory_bytes = 256ull << 20}));
}

TEST_F(Thumbnailers, ServiceUsesAnInstalledThumbnailerAndChecksItsOutput)
{
    struct Row {
        const char* name;
        std::string body;
        int width;  // 0: no thumbnail
    };
    const Row rows[] = {
        {"a picture", "cp \"$FIXTURE\" \"$2\"", 256},
        {"garbage", "echo garbage > \"$2\"", 0},
        {"a PNG cut short", "head -c 100 \"$FIXTURE\" > \"$2\"", 0},
        {"a JPEG, not a PNG", "cp '" + (m_dir / "fixture.jpg").native() + "' \"$2\"", 0},
        {"hangs", "exec sleep 30", 0},
    };
    // Written before the loop because the JPEG row copies it.
    thumb_test::write_picture(m_dir / "fixture.jpg", thumb_test::make_picture(300, 150), "jpeg");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path cache = m_dir / "cache";
        fs::remove_all(cache);
        script(row.name, row.body);
        ThumbServiceOptions options;
        options.cache_dir = cache;
        options.workers = 1;
        // Each row has its own data folder, so only that row's thumbnailer is found.
        options.data_dirs = {m_dir / "data" / row.name};
        // A short limit, so the hanging row fails quickly.
        options.limits.time = std::chrono::milliseconds(500);
        auto service = ThumbnailService::create(options);
        const ThumbRequest request {.path = m_input,
                                    .key = ThumbKey::of_path_meta(m_input, std::nullopt, 0, 0),
                                    .category = ThumbCategory::External,
                                    .mime_type = "video/mp4"};
        service->request_file(request);
        service->block_until_idle();
        auto picture = service->picture(request.key);
        const fs::path name = thumbs::ThumbCache::file_name(thumbnail_uri(m_input));
        ASSERT_EQ(picture != nullptr, row.width != 0);
        if (picture) {
            EXPECT_EQ(picture->width, row.width);
            const size_t middle = static_cast<size_t>(picture->height / 2 * picture->width + picture->width / 2);
            // The middle pixel's RGB, with the alpha masked off.
            EXPECT_EQ(picture->pixels[middle] & 0xffffff, 0xe6c83cu);
            EXPECT_TRUE(fs::is_regular_file(cache / "large" / name));
        } else {
            // Every thumbnailer failure here is recorded on disk.
            EXPECT_TRUE(fs::is_regular_file(cache / "fail" / "kavo-files" / name));
        }
    }
}

TEST_F(Thumbnailers, TypesWithoutAThumbnailerAreNotRunNorRecorded)
{
    const fs::path marker = m_dir / "ran";
    script("only-video", "touch '" + marker.native() + "'");
    ThumbServiceOptions options;
    options.cache_dir = m_dir / "cache";
    options.data_dirs = {m_dir / "data" / "only-video"};
    auto service = ThumbnailService::create(options);
    const fs::path font = m_dir / "a.ttf";
    thumb_test::write_bytes(font, "font");
    const ThumbRequest request {.path = font,
                                .key = ThumbKey::of_path_meta(font, std::nullopt, 0, 0),
                                .category = ThumbCategory::External,
                                .mime_type = "font/ttf"};
    service->request_file(request);
    service->block_until_idle();
    // font/ttf has no thumbnailer, so its status is Failed but nothing runs and no fail folder is
    // made.
    EXPECT_EQ(service->status(request.key), ThumbStatus::Failed);
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(options.cache_dir / "fail"));
}

TEST_F(Thumbnailers, LoadPrefersEarlierFoldersAndSkipsWhatIsNotInstalled)
{
    const fs::path first = m_dir / "first", second = m_dir / "second";
    fs::create_directories(first / "thumbnailers");
    fs::create_directories(second / "thumbnailers");
    thumb_test::write_bytes(first / "thumbnailers/v.thumbnailer", "[Thumbnailer Entry]\nExec=true %o\nMimeType=video/mp4;\n");
    // Hidden by the same name in the first folder.
    thumb_test::write_bytes(second / "thumbnailers/v.thumbnailer", "[Thumbnailer Entry]\nExec=true %o\nMimeType=image/x-a;\n");
    // Loses to the first folder's video thumbnailer.
    thumb_test::write_bytes(second / "thumbnailers/w.thumbnailer", "[Thumbnailer Entry]\nExec=false %o\nMimeType=video/mp4;image/x-w;\n");
    thumb_test::write_bytes(second / "thumbnailers/x.thumbnailer",
                            "[Thumbnailer Entry]\nTryExec=kavo-not-installed\nExec=true %o\nMimeType=image/x-b;\n");
    thumb_test::write_bytes(second / "thumbnailers/y.thumbnailer", "[Thumbnailer Entry]\nExec=kavo-not-installed %o\nMimeType=image/x-c;\n");
    thumb_test::write_bytes(second / "thumbnailers/z.txt", "[Thumbnailer Entry]\nExec=true %o\nMimeType=image/x-d;\n");
    // For the same file name or type, earlier data folders win. An entry whose TryExec or Exec
    // program is not on the search path is dropped, and only .thumbnailer files are read.
    DesktopContext context;
    context.data_dirs = {first, second};
    context.search_path = {"/usr/bin", "/bin"};
    const ThumbnailerTable table = ThumbnailerTable::load(context);
    const MimeHierarchy types;
    struct Row {
        const char* type;
        fs::path file;  // empty: none
    };
    const Row rows[] = {
        {"video/mp4", first / "thumbnailers/v.thumbnailer"},
        {"image/x-w", second / "thumbnailers/w.thumbnailer"},
        {"image/x-a", {}},
        {"image/x-b", {}},
        {"image/x-c", {}},
        {"image/x-d", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        const Thumbnailer* found = table.find(row.type, types);
        ASSERT_EQ(found != nullptr, !row.file.empty());
        if (found) {
            EXPECT_EQ(found->file, row.file);
            // program is resolved to an absolute path through the search path.
            EXPECT_TRUE(found->program.is_absolute());
        }
    }
}

}
