#include "main/scenes.hpp"

#include "main/build_root.hpp"
#include "main/demo_workspaces.hpp"
#include "main/history_demo.hpp"
#include "remote/remote_account.hpp"

#include "kavo_services/error.hpp"
#include "kavo_services/text.hpp"
#include "kavo_ui/shot_frame.hpp"

#include <cerrno>
#include <charconv>
#include <limits>
#include <cstdio>

namespace files::launch {

std::vector<std::string> scene_names()
{
    return {"archive", "archive-menu", "context-menu", "dropmove", "error",  "grid",   "history",
            "loading", "menu",         "pindrag",      "places",   "properties", "remote-account", "rename", "reorder",
            "select",  "status",       "sync",         "thumbnails", "thumbnails-fs", "undo-trash"};
}

namespace {

std::optional<uint32_t> parse_side(std::string_view s)
{
    s = kavo_services::trim_ascii_space(s);
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

// A drag in flight: files over a folder row ("dropmove"), or a folder named "Development" over
// the sidebar to pin it ("pindrag").
void show_drag_scene(const std::string& scene, app::ExplorerWindow& w)
{
    const auto& entries = w.pane().folder().entries();
    if (scene == "pindrag") {
        std::filesystem::path development = w.pane().folder().current_dir() / "Development";
        // The folder being dragged stays selected in the list it comes from.
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].path == development)
                w.pane().folder().selection().select_only(i);
        auto favourites = w.places().sidebar().row_count() ? w.places().sidebar().row_rect(w.places().favorites().places().size() - 1) : kavo_ui::Rect{};
        w.input().show_drag({development}, {favourites.center().x, favourites.bottom + 10});
        return;
    }
    std::optional<size_t> folder, file;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].is_folder && !folder)
            folder = i;
        if (!entries[i].is_folder && !file)
            file = i;
    }
    if (!folder)
        return;
    size_t dragged = file.value_or(*folder);
    w.pane().folder().selection().select_only(dragged);
    auto target = w.pane().file_view().geometry().item_rect(*folder);
    w.input().show_drag({entries[dragged].path}, {target.left + 120, target.center().y});
}

// The account "Personal cloud" opened at its root, with a listing made here: the scene shows an
// opened account on any machine, with no server to ask.
std::expected<void, std::string> show_remote_account(app::ExplorerWindow& w)
{
    auto id = accounts::AccountId::parse("shot-remote-account");
    if (!id)
        return std::unexpected(std::string("no account id"));
    remote::RemoteAccount account{*id, remote::AccountKind::WebDav, "Personal cloud", "https://cloud.example.net/dav/", "demo"};
    auto root = remote::collection_url(account);
    if (!root)
        return std::unexpected(std::string("no account root"));
    struct Item {
        const char* name;
        bool folder;
        uint64_t size;
        const char* type;
    };
    const Item items[] = {{"Documents", true, 0, nullptr},
                          {"Photos", true, 0, nullptr},
                          {"Shared with me", true, 0, nullptr},
                          {"Budget 2026.xlsx", false, 18'432, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
                          {"Holiday plan.md", false, 1'204, "text/markdown"},
                          {"Receipt.pdf", false, 86'016, "application/pdf"},
                          {"Sunset.jpg", false, 2'416'640, "image/jpeg"}};
    std::vector<remote::RemoteEntry> entries;
    for (const auto& item : items) {
        remote::RemoteEntry entry{item.name, root->child(item.name, item.folder), item.folder, {}, {}, {}};
        if (!item.folder) {
            entry.size = item.size;
            entry.content_type = item.type;
        }
        entries.push_back(std::move(entry));
    }
    if (!w.controllers().remote.show_listing({account, remote::Availability::Ready}, std::move(entries)))
        return std::unexpected(std::string("the account cannot be shown"));
    return {};
}

// Applies what a scene shows on top of the folder it opened.
void apply_scene_state(const std::string& scene, app::ExplorerWindow& w)
{
    if (scene == "select" || scene == "context-menu" || scene == "rename") {
        size_t n = std::min<size_t>(scene == "select" ? 2 : 1, w.pane().folder().entries().size());
        for (size_t i = 0; i < n; ++i)
            w.pane().folder().selection().apply_click(i, i > 0, false);
        if (scene == "context-menu")
            w.menus().open_context_menu_at_focus();
        if (scene == "rename" && !w.pane().folder().entries().empty())
            w.files().open_rename(0);
    } else if (scene == "dropmove" || scene == "pindrag") {
        show_drag_scene(scene, w);
    } else if (scene == "menu" || scene == "archive-menu") {
        w.menus().open_main_menu_at_button();
    } else if (scene == "properties") {
        // One sheet for several items: the first three, with their totals.
        std::vector<size_t> first(std::min<size_t>(3, w.pane().folder().entries().size()));
        for (size_t i = 0; i < first.size(); ++i)
            first[i] = i;
        w.pane().folder().selection().set_selected(first);
        (void)w.commands().execute(app::cmd::EntryAction{app::CommandKind::Properties, first});
    } else if (scene == "places") {
        w.views().shell.set_snapped_open(true);
    } else if (scene == "reorder") {
        w.places().sidebar().show_reorder(1, std::min<size_t>(3, w.places().favorites().places().size() - 1));
    } else if (scene == "status") {
        w.views().bubble.show_steady();
    } else if (scene == "undo-trash") {
        // Only a path to show; a TMPDIR that names no folder must not end the scene.
        std::error_code ec;
        std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
        auto trash = app::TrashController::folder().value_or((ec ? std::filesystem::path("/tmp") : temp) / "Trash" / "files");
        w.show_pending_undo(trash / "Notes.txt");
    } else if (scene == "loading") {
        w.show_loading_state();
    } else if (scene == "history") {
        w.controllers().versions.show_of(w.pane().folder().current_dir() / std::string(k_history_demo_document), std::string(k_history_demo_first_version));
    } else if (scene == "error") {
        w.show_load_error(kavo_services::system_error_text(EACCES));
    }
}

}

std::optional<kavo_ui::Size> parse_shot_size(std::string_view text)
{
    size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return std::nullopt;
    auto w = parse_side(text.substr(0, x));
    auto h = parse_side(text.substr(x + 1));
    if (!w || !h)
        return std::nullopt;
    return kavo_ui::Size{float(*w), float(*h)};
}

kavo_ui::Size scene_size(const kavo_ui::LaunchArgs& args)
{
    kavo_ui::Size size = args.requested_size().value_or(kavo_ui::Size{1200, 720});
    if (auto value = args.value("--size"))
        if (auto parsed = parse_shot_size(*value))
            size = *parsed;
    return size;
}

std::expected<SceneShot, kavo_ui::LaunchError> shoot_scene(const kavo_ui::LaunchArgs& args)
{
    const std::string scene = args.scene().value_or("grid");
    kavo_ui::Size size = scene_size(args);
    if (size.width < 1 || size.height < 1 || size.width > 16384 || size.height > 16384)
        return std::unexpected(kavo_ui::LaunchError{"screenshot size out of range"});

    // Seeding comes first: a scene whose demo cannot be made writes no picture.
    auto demo = seed_scene_demo(scene);
    if (!demo)
        return std::unexpected(kavo_ui::LaunchError{"could not prepare the demo of " + scene + ": " + demo.error()});
    auto widget = app::ExplorerWindow::create(config_dir(), start_folder());
    if (*demo) {
        widget->navigator().navigate(**demo);
    } else if (auto path = args.value("--path")) {
        auto folder = folder_argument(*path);
        if (!folder)
            return std::unexpected(kavo_ui::LaunchError{folder.error()});
        widget->navigator().navigate(*folder);
    }
    if (scene == "remote-account")
        if (auto shown = show_remote_account(*widget); !shown)
            return std::unexpected(kavo_ui::LaunchError{"could not show the remote account: " + shown.error()});
    // A snapped-open sidebar exists only in a compact window: at any size this scene lays the
    // window out compact, so it shows the sidebar over the content rather than beside it.
    if (scene == "places")
        widget->views().shell.set_breakpoint(std::numeric_limits<float>::max());
    if (scene == "grid" || scene == "thumbnails" || scene == "thumbnails-fs")
        widget->view_choices().set_view_mode(model::ViewMode::Grid);

    auto frame = kavo_ui::ShotFrame::create(size, kavo_ui::shot_theme());
    frame.sync(*widget);
    frame.layout(*widget);
    if (widget->take_structure_dirty()) {
        frame.sync(*widget);
        frame.layout(*widget);
    }
    apply_scene_state(scene, *widget);
    if (widget->take_structure_dirty())
        frame.layout(*widget);
    frame.draw(*widget);
    // The first draw asks for the folders' item counts and the Trash's records; draw again with them.
    widget->wait_for_columns();
    frame.draw(*widget);
    if (scene == "thumbnails" || scene == "thumbnails-fs") {
        // The first draw asks for the thumbnails; the second shows them.
        widget->wait_for_thumbnails();
        frame.sync(*widget);
        frame.layout(*widget);
        frame.draw(*widget);
    }
    frame.draw_overlay(*widget);
    return SceneShot{std::move(widget), std::move(frame)};
}

std::expected<void, kavo_ui::LaunchError> render_scene(const kavo_ui::LaunchArgs& args)
{
    auto shot = shoot_scene(args);
    if (!shot)
        return std::unexpected(shot.error());
    auto written = shot->frame.write_png(args.shot_output());
    if (!written)
        return std::unexpected(kavo_ui::LaunchError{written.error()});
    std::printf("file-explorer: wrote shot to %s\n", written->c_str());
    std::fflush(stdout);
    return {};
}

}
