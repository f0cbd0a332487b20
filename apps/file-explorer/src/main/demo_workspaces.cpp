#include "main/demo_workspaces.hpp"

#include "main/demo_folder.hpp"
#include "main/history_demo.hpp"
#include "main/sample_documents.hpp"

#include <cstdlib>

namespace files::launch {

namespace {

using Seeded = std::expected<std::filesystem::path, std::string>;

constexpr const char* k_sync = "user.kavo.sync";
constexpr const char* k_thumb = "user.kavo.thumb";

// The start of a file of each kind, enough for a reader to tell its format.
constexpr std::string_view k_mp4{"\0\0\0\x18" "ftypisom\0\0\x02\0isomiso2\0\0\0\x08" "free", 32};
constexpr std::string_view k_mp3{"ID3\x04\0\0\0\0\0\0", 10};
constexpr std::string_view k_font{"\0\1\0\0\0\0\0\0\0\0\0\0", 12};
constexpr std::string_view k_parquet{"PAR1\0\0\0\0PAR1", 12};

// A document of an office suite: a ZIP whose first member names its kind.
std::expected<std::string, std::string> office_document(std::string_view mimetype, std::string_view body)
{
    return zip_archive({{"mimetype", std::string(mimetype), true}, {"content.xml", std::string(body)}});
}

void make_workspace_root(const std::filesystem::path& folder)
{
    ::setenv("KAVO_WORKSPACE_ROOTS", folder.c_str(), 1);
}

// Writes the files in order; any failure ends the writing.
struct Writer {
    std::filesystem::path folder;
    std::optional<std::string> failed;

    // A file whose bytes may have failed to come about.
    Writer& made(std::string_view name, const std::expected<std::string, std::string>& bytes, const DemoAttributes& attributes = {},
                 uint64_t length = 0)
    {
        if (failed)
            return *this;
        if (!bytes)
            failed = std::string(name) + ": " + bytes.error();
        else if (auto written = write_demo_file(folder / std::string(name), *bytes, attributes, length); !written)
            failed = written.error();
        return *this;
    }
    Writer& file(std::string_view name, std::string_view bytes, const DemoAttributes& attributes = {})
    {
        return made(name, std::string(bytes), attributes);
    }
    Writer& folder_named(std::string_view name)
    {
        if (!failed)
            if (auto made = make_demo_subfolder(folder / std::string(name)); !made)
                failed = made.error();
        return *this;
    }
    Seeded done(const std::filesystem::path& shown) const
    {
        if (failed)
            return std::unexpected(*failed);
        return shown;
    }
};

std::expected<std::string, std::string> sync_demo_content(std::string_view name)
{
    if (name == "Design brief.md")
        return "# Design brief\n\nA calmer sidebar, larger thumbnails and badges that say where a file lives.\n";
    if (name == "meeting-notes.txt")
        return "Weekly sync\n- Ship the sidebar changes\n- Review the budget\n";
    if (name == "Q3 budget.ods")
        return office_document("application/vnd.oasis.opendocument.spreadsheet", "<office:document-content/>");
    if (name == "architecture.pdf")
        return sample_pdf("Architecture").bytes;
    if (name == "launch-video.mp4")
        return std::string(k_mp4);
    return std::string(k_parquet);
}

}

Seeded seed_sync_demo()
{
    auto folder = fresh_demo_folder("kavo-files-sync-demo");
    if (!folder)
        return folder;
    Writer w{*folder, {}};
    for (auto [name, state] : k_sync_demo_files) {
        // The large files have the length of a real recording and data set.
        uint64_t length = name == "launch-video.mp4" ? 86'507'520 : name == "dataset.parquet" ? 412'090'368 : 0;
        w.made(name, sync_demo_content(name), {{k_sync, std::string(state)}}, length);
    }
    w.folder_named("shared-assets");
    if (w.failed)
        return std::unexpected(*w.failed);
    make_workspace_root(*folder);
    return *folder;
}

Seeded seed_thumbnails_demo()
{
    auto folder = fresh_demo_folder("kavo-files-thumbnails-demo");
    if (!folder)
        return folder;
    const std::filesystem::path roll = *folder / "Camera Roll";
    Writer w{*folder, {}};
    w.folder_named("Camera Roll");
    w.folder = roll;
    const std::string_view pictures[] = {"sunset.png", "harbour.jpg", "forest-path.png", "bloom.jpg", "study.png"};
    for (int style = 0; style < 5; ++style)
        w.made(pictures[style], demo_picture_file(style, 640, 480, pictures[style]));
    w.file("Field guide.pdf", sample_pdf("Field Guide").bytes);
    w.made("The Lantern-Keeper.epub", sample_epub("The Lantern-Keeper"));
    return w.done(roll);
}

Seeded seed_fs_thumbnails_demo()
{
    auto folder = fresh_demo_folder("kavo-files-thumbnails-fs-demo");
    if (!folder)
        return folder;
    struct Item {
        std::string_view name, state;
    };
    const Item items[] = {{"Sunset over bay.png", "local"}, {"Harbour.jpg", "projected"}, {"Trail map.pdf", "projected"},
                          {"Cover art.png", "downloading"}, {"Studio.jpg", "local"}};
    Writer w{*folder, {}};
    for (int style = 0; style < 5; ++style) {
        const Item& item = items[style];
        // JPEG: all attributes of a file may have to fit one block of the file system.
        auto thumb = kavo_services::encode_jpeg(demo_picture(style, 112, 84), 80);
        if (!thumb)
            return std::unexpected(std::string(item.name) + ": " + thumb.error());
        // The content is here too, as on the device that keeps it; the platform's picture is what
        // shows while the content is elsewhere.
        auto content = item.name.ends_with(".pdf") ? std::expected<std::string, std::string>(sample_pdf("Trail Map").bytes)
                                                   : demo_picture_file(style, 640, 480, item.name);
        w.made(item.name, content, {{k_thumb, *thumb}, {k_sync, std::string(item.state)}});
    }
    w.file("launch-clip.mp4", k_mp4).file("theme.mp3", k_mp3).file("Inter.ttf", k_font).file("config.json", "{}");
    if (w.failed)
        return std::unexpected(*w.failed);
    // The platform's pictures are read only for files of a workspace.
    make_workspace_root(*folder);
    return *folder;
}

Seeded seed_archive_demo()
{
    auto zip = fresh_temp_item("kavo-files-archive-demo.zip");
    if (!zip)
        return zip;
    auto bytes = zip_archive({
        {"Photos/Coast/IMG_2048.jpg", "photo"},
        {"Photos/Coast/IMG_2051.jpg", "photo"},
        {"Documents/Itinerary.pdf", "document"},
        {"Documents/Packing list.txt", "list"},
        {"Read me.txt", "A trip archive"},
    });
    if (!bytes)
        return std::unexpected(bytes.error());
    if (auto written = write_demo_file(*zip, *bytes); !written)
        return std::unexpected(written.error());
    return *zip;
}

std::expected<std::optional<std::filesystem::path>, std::string> seed_scene_demo(std::string_view scene)
{
    Seeded seeded;
    if (scene == "sync")
        seeded = seed_sync_demo();
    else if (scene == "thumbnails")
        seeded = seed_thumbnails_demo();
    else if (scene == "thumbnails-fs")
        seeded = seed_fs_thumbnails_demo();
    else if (scene == "history")
        seeded = seed_history_demo();
    else if (scene == "archive" || scene == "archive-menu")
        seeded = seed_archive_demo();
    else
        return std::nullopt;
    if (!seeded)
        return std::unexpected(seeded.error());
    return *seeded;
}

}
