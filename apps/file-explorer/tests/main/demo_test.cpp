/*
 * Runs the app's demo seeding, sample files and screenshot rendering end to end against real files
 * in a temporary folder. The fixture points TMPDIR at that folder and clears KAVO_WORKSPACE_ROOTS,
 * and each seed call builds its demo folder there and sets KAVO_WORKSPACE_ROOTS to it. Demo files
 * carry their state in the user.kavo.sync extended attribute and their history in
 * user.kavo.history. Samples are checked byte by byte and through outside readers: libarchive,
 * libpng, the pdfinfo tool and the thumbnail service. render_scene writes a PNG whose pixels are
 * sampled.
 */
#include "model/projection_parsers.hpp"
#include "kavo_collab/uuid.hpp"
#include "main/demo_workspaces.hpp"
#include "main/history_demo.hpp"
#include "main/launch_description.hpp"
#include "main/sample_documents.hpp"
#include "main/scenes.hpp"
#include "kavo_services/thumbnails.hpp"
#include "kavo_testing/env_scope.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <png.h>
#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sys/wait.h>
#include <sys/xattr.h>

using namespace files::launch;

namespace {

// Reads an extended attribute without following a symlink. A failed read, including a value over
// 8192 bytes, gives <missing>, which matches no checked state.
std::string attribute(const std::filesystem::path& path, const char* name)
{
    char buffer[8192];
    ssize_t n = ::lgetxattr(path.c_str(), name, buffer, sizeof buffer);
    return n < 0 ? std::string("<missing>") : std::string(buffer, size_t(n));
}

// Maps each entry's name to folder for a directory and otherwise to its sync attribute, so one map
// comparison checks names, kinds and states together.
std::map<std::string, std::string> listing(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> found;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        found[item.path().filename()] = item.is_directory() ? "folder" : attribute(item.path(), "user.kavo.sync");
    return found;
}

// Each demo writes into a temporary folder of its own and leaves the workspace roots as it found them.
struct DemoTest : ::testing::Test {
    kavo_testing::TempTree temp;
    // Members initialise in declaration order, so TMPDIR points into temp only after temp exists.
    kavo_testing::EnvScope tmpdir{"TMPDIR", temp.path().string()};
    kavo_testing::EnvScope roots{"KAVO_WORKSPACE_ROOTS", std::nullopt};
};

// Makes a fresh service on the given cache folder and keys the request by the file's path and
// size. block_until_idle lets the picture be read right after the request.
std::shared_ptr<const kavo_services::ThumbPicture> thumbnail(const std::filesystem::path& cache, kavo_services::ThumbRequest request)
{
    auto service = kavo_services::ThumbnailService::create(cache, 1);
    request.key = kavo_services::ThumbKey::of_path_meta(request.path, std::nullopt, 1, std::filesystem::file_size(request.path));
    request.category = kavo_services::category_for_path(request.path);
    service->request_file(request);
    service->block_until_idle();
    return service->picture(request.key);
}

struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Decodes with libpng's simplified API into 8-bit RGBA, four bytes per pixel. Any failure returns
// an empty Decoded, whose 0×0 size fails the caller's size check.
Decoded decode_png(const std::filesystem::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE uses the format set just above, so the buffer is sized for RGBA.
    Decoded out{int(image.width), int(image.height), std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr))
        return {};
    return out;
}

}

TEST_F(DemoTest, SyncDemoRunTwiceHoldsExactlyItsSixFilesWithTheirStates)
{
    std::map<std::string, std::string> expected{{"shared-assets", "folder"}};
    for (auto [name, state] : k_sync_demo_files)
        expected[std::string(name)] = state;
    // Six named files plus the shared-assets folder make seven entries; a duplicate name in
    // k_sync_demo_files would shrink the map and stop here.
    ASSERT_EQ(expected.size(), 7u);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        auto folder = seed_sync_demo();
        ASSERT_TRUE(folder) << folder.error();
        EXPECT_EQ(*folder, temp.path("kavo-files-sync-demo"));
        EXPECT_EQ(listing(*folder), expected);
        EXPECT_EQ(std::string(std::getenv("KAVO_WORKSPACE_ROOTS")), folder->string());
        // What a run leaves behind is gone in the next.
        temp.file("kavo-files-sync-demo/stray.txt", "left over");
        temp.file("kavo-files-sync-demo/shared-assets/inside.txt", "left over");
    }
}

TEST_F(DemoTest, HistoryDemoCarriesAWellFormedRecordOfItsDocument)
{
    auto folder = seed_history_demo();
    ASSERT_TRUE(folder) << folder.error();
    const auto document = *folder / "Launch brief.md";
    std::ifstream in(document, std::ios::binary);
    const std::string content(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(content, "# Launch brief\n\nCurrent plan\n");
    EXPECT_EQ(attribute(document, "user.kavo.sync"), "local");
    auto history = files::collab::parse_history(attribute(document, "user.kavo.history"));
    ASSERT_TRUE(history);
    auto record = kavo_collab::parse_uuid("11111111-1111-4111-8111-111111111111");
    auto second = kavo_collab::parse_uuid("22222222-2222-4222-8222-222222222222");
    ASSERT_TRUE(record && second);
    EXPECT_EQ(history->record_id, *record);
    ASSERT_EQ(history->versions.size(), 2u);
    EXPECT_EQ(history->total_versions, 2u);
    EXPECT_EQ(history->versions[1].id, *second);
    // The second version's only parent is the first, and it is the only head.
    EXPECT_EQ(history->versions[1].parents, std::vector{history->versions[0].id});
    EXPECT_EQ(history->heads, std::vector{*second});
    // The current version names the document's content as it is.
    files::collab::Hash digest{};
    // The SHA-256 of the file's bytes, computed with libsodium, must equal the current version's
    // content hash and differ from the earlier version's.
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(content.data()), content.size());
    EXPECT_EQ(history->versions[1].content_hash, digest);
    EXPECT_NE(history->versions[0].content_hash, digest);
    for (const auto& version : history->versions)
        EXPECT_EQ(version.record_id, *record);
    EXPECT_EQ(std::string(std::getenv("KAVO_WORKSPACE_ROOTS")), folder->string());
}

TEST_F(DemoTest, DemoThatCannotBeMadeStopsTheSceneWithoutAPicture)
{
    // A file where the demo folder's parent must be.
    temp.file("not-a-folder", "x");
    // TMPDIR now names a regular file, so no demo folder can be made under it. This scope is
    // nested inside the fixture's and ends first.
    kavo_testing::EnvScope broken{"TMPDIR", temp.path("not-a-folder").string()};
    for (const char* scene : {"sync", "thumbnails", "thumbnails-fs", "history", "archive"}) {
        SCOPED_TRACE(scene);
        // For each scene that needs a demo, seeding fails, and rendering returns an error before
        // any PNG is written.
        EXPECT_FALSE(seed_scene_demo(scene));
        auto args = kavo_ui::launch::parse_args(launch_description(), {"--shot", scene, "--shot-out", temp.path("shot.png").string()});
        ASSERT_TRUE(args);
        EXPECT_FALSE(render_scene(*args));
        EXPECT_FALSE(std::filesystem::exists(temp.path("shot.png")));
    }
    // grid needs no demo: seeding succeeds and yields no folder.
    auto none = seed_scene_demo("grid");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

TEST_F(DemoTest, SamplePdfOpensInAReaderAndEachOffsetPointsAtItsObject)
{
    auto pdf = sample_pdf("Field (Guide)");
    const auto path = temp.file("sample.pdf", pdf.bytes);
    // The cross-reference table as a reader finds it: through startxref.
    const std::string& bytes = pdf.bytes;
    // rfind takes the last startxref, as a reader scanning from the end does. The offset starts 10
    // characters later, just after the newline.
    size_t startxref = bytes.rfind("startxref\n");
    ASSERT_NE(startxref, std::string::npos);
    size_t xref = std::stoul(bytes.substr(startxref + 10));
    // The table must start with xref and cover objects 0 to 5, and its first entry line must begin
    // with 00.
    ASSERT_EQ(bytes.compare(xref, 11, "xref\n0 6\n00"), 0);
    // Searching from xref + 5, just past xref and its newline, skips the 0 6 line.
    size_t line = bytes.find('\n', xref + 5) + 1;
    EXPECT_EQ(bytes.substr(line, 20), "0000000000 65535 f \n");
    for (int object = 1; object <= 5; ++object) {
        // Entries are fixed 20-byte lines, so object n's entry sits 20 × n bytes after entry 0.
        // Its first ten characters are the byte offset.
        std::string entry = bytes.substr(line + 20 * size_t(object), 20);
        SCOPED_TRACE(entry);
        ASSERT_EQ(entry.substr(10), " 00000 n \n");
        std::string start = std::to_string(object) + " 0 obj\n";
        // The offset must land exactly on the text n 0 obj and its newline.
        EXPECT_EQ(bytes.compare(std::stoul(entry.substr(0, 10)), start.size(), start), 0);
    }
    EXPECT_TRUE(bytes.ends_with("\n%%EOF\n"));

    // stderr is folded into stdout, so any syntax errors pdfinfo reports are read too.
    std::string command = "pdfinfo '" + path.string() + "' 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string info;
    char chunk[512];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, out))
        info.append(chunk, n);
    int status = ::pclose(out);
    // A missing pdfinfo and a rejected file both fail here, with the tool's output shown.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << info;
    auto field = [&](const std::string& name) {
        size_t at = info.find("\n" + name + ":");
        if (at == std::string::npos)
            return std::string("<missing>");
        // Skips the newline, name and colon (name.size() + 2), then the spaces pdfinfo pads values
        // with.
        size_t start = info.find_first_not_of(' ', at + name.size() + 2);
        return info.substr(start, info.find('\n', start) - start);
    };
    EXPECT_EQ(field("Pages"), "1") << info;
    EXPECT_EQ(field("Page size"), "300 x 400 pts") << info;
    EXPECT_EQ(info.find("Syntax Error"), std::string::npos) << info;
}

TEST_F(DemoTest, SampleEpubStartsWithItsStoredMimetypeAndGivesItsCover)
{
    auto epub = sample_epub("The Lantern-Keeper");
    ASSERT_TRUE(epub) << epub.error();
    // A reader checks the first local header: "mimetype", stored, its text right after.
    ASSERT_GT(epub->size(), 58u);
    EXPECT_EQ(epub->substr(0, 4), std::string("PK\3\4"));
    // Zip header fields are little-endian, so the second byte is the high one.
    auto u16 = [&](size_t at) { return uint8_t((*epub)[at]) | uint8_t((*epub)[at + 1]) << 8; };
    EXPECT_EQ(u16(6), 0) << "flags: the sizes are in the header itself";
    EXPECT_EQ(u16(8), 0) << "compression method";
    EXPECT_EQ(u16(26), 8) << "name length";
    EXPECT_EQ(u16(28), 0) << "extra field length";
    EXPECT_EQ(epub->substr(30, 28), "mimetypeapplication/epub+zip");

    std::unique_ptr<struct archive, decltype(&archive_read_free)> a(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(a.get());
    ASSERT_EQ(archive_read_open_memory(a.get(), epub->data(), epub->size()), ARCHIVE_OK);
    std::vector<std::string> names;
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a.get(), &entry) == ARCHIVE_OK) {
        names.push_back(archive_entry_pathname(entry));
        // The first entry's data goes into a zero-filled buffer one byte short of its size, so it
        // always ends as a C string.
        if (names.size() == 1) {
            char text[64] = {};
            archive_read_data(a.get(), text, sizeof text - 1);
            EXPECT_STREQ(text, "application/epub+zip");
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"mimetype", "META-INF/container.xml", "OEBPS/content.opf", "OEBPS/ch1.xhtml",
                                               "OEBPS/cover.png"}));

    kavo_services::ThumbRequest request;
    request.path = temp.file("book.epub", *epub);
    auto cover = thumbnail(temp.path("cache"), request);
    ASSERT_TRUE(cover);
    EXPECT_LT(cover->width, cover->height) << "the portrait cover, not a page or an icon";
}

TEST_F(DemoTest, PicturesTakeTheFormatTheirNameSaysAndStylesDiffer)
{
    // The extension picks the format in any letter case. The strings are the PNG signature and the
    // JPEG start bytes.
    const std::pair<const char*, std::string_view> cases[] = {
        {"a.png", "\x89PNG\r\n\x1a\n"}, {"b.JPG", "\xff\xd8\xff"}, {"c.jpeg", "\xff\xd8\xff"}};
    for (auto [name, magic] : cases) {
        auto bytes = demo_picture_file(0, 40, 30, name);
        ASSERT_TRUE(bytes) << name;
        EXPECT_TRUE(bytes->starts_with(magic)) << name;
    }
    // Each pair of the five styles 0 to 4 must paint different pixels at the same 16×12 size.
    for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b)
            EXPECT_NE(demo_picture(a, 16, 12).rgb, demo_picture(b, 16, 12).rgb) << a << " " << b;
    // Five bytes cannot fill a 2×2 picture, so encoding must fail.
    EXPECT_FALSE(kavo_services::encode_png({2, 2, std::vector<uint8_t>(5)}));
}

TEST_F(DemoTest, PlatformThumbnailsFitBesideTheirStatesAndAreShownForFilesKeptElsewhere)
{
    auto folder = seed_fs_thumbnails_demo();
    ASSERT_TRUE(folder) << folder.error();
    const std::pair<const char*, const char*> states[] = {{"Sunset over bay.png", "local"}, {"Harbour.jpg", "projected"},
                                                          {"Trail map.pdf", "projected"},  {"Cover art.png", "downloading"},
                                                          {"Studio.jpg", "local"}};
    for (auto [name, state] : states) {
        SCOPED_TRACE(name);
        EXPECT_EQ(attribute(*folder / name, "user.kavo.sync"), state);
        kavo_services::ThumbRequest request;
        request.path = *folder / name;
        // The request describes a file kept elsewhere that cannot be read locally, and a picture
        // must still come back for every state.
        request.collaborative = true;
        request.locally_readable = false;
        auto picture = thumbnail(temp.path("cache"), request);
        ASSERT_TRUE(picture);
        // 112×84 is 4:3, and every file here gets that same size.
        EXPECT_EQ(std::pair(picture->width, picture->height), std::pair(112, 84));
    }
}

TEST_F(DemoTest, EveryScenePaintsAPictureOfItsOwn)
{
    // A home with folders and files, so that the scenes of the start folder have something to show.
    kavo_testing::TempTree home;
    for (const char* folder : {"Desktop", "Development", "Documents", "Downloads", "Music", "Pictures", "Videos"})
        std::filesystem::create_directories(home.path(folder));
    home.file("notes.md", "# Notes\n");
    home.file("Report.docx", std::string(3000, 'r'));
    kavo_testing::EnvScope kavo_home{"KAVO_HOME", home.path().string()};

    std::map<std::string, std::string> painted;
    for (const auto& scene : scene_names()) {
        SCOPED_TRACE(scene);
        auto out = temp.path("shots") / (scene + ".png");
        // Every scene is rendered at 600×400, so the decoded size is checked against that.
        auto args = kavo_ui::launch::parse_args(launch_description(), {"--shot", scene, "--shot-out", out.string(), "--size", "600x400"});
        ASSERT_TRUE(args);
        auto rendered = render_scene(*args);
        ASSERT_TRUE(rendered) << rendered.error().message;
        auto image = decode_png(out);
        ASSERT_EQ(std::pair(image.width, image.height), std::pair(600, 400));
        std::set<uint32_t> colours;
        // Samples the RGB of every 97th pixel, ignoring alpha, until 16 distinct colours are
        // found. The 4 × 97 byte stride keeps each sample on a pixel start.
        for (size_t i = 0; i + 3 < image.rgba.size() && colours.size() < 16; i += 4 * 97)
            colours.insert(uint32_t(image.rgba[i]) << 16 | uint32_t(image.rgba[i + 1]) << 8 | image.rgba[i + 2]);
        EXPECT_GE(colours.size(), 16u) << "a nearly blank picture";
        // The whole RGBA buffer is compared with every earlier scene's, so two scenes that render
        // the same picture fail.
        std::string pixels(image.rgba.begin(), image.rgba.end());
        for (const auto& [other, seen] : painted)
            EXPECT_NE(pixels, seen) << "looks the same as " << other;
        painted[scene] = std::move(pixels);
    }
}
