// Drives the real program in a real X window (a private Xvfb) with real pointer and keyboard
// input from xdotool. The window system's own event stream differs from synthetic input in ways
// that matter: a double-click arrives as press, release, press, double-click, release; a drag
// as a button held through a stream of moves; typed capitals as Shift plus a key.
#include "e2e/child_process.hpp"
#include "e2e/x_server.hpp"
#include "kavo_services/file_uris.hpp"
#include "kavo_testing/temp_tree.hpp"
#include "support/archive_corpus.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using namespace std::chrono_literals;
using namespace files::e2e;
using kavo_testing::TempTree;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

struct Point {
    int x = 0;
    int y = 0;
};

// One request over the automation socket: its result, or nothing when the window does not
// answer (it is gone, or replied with an error).
std::optional<json> request(const fs::path& socket, const std::string& op, const json& params = json::object())
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    json message = params;
    message["id"] = 1;
    message["op"] = op;
    std::string line = message.dump() + "\n";
    std::string reply;
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size())) {
        char buffer[65536];
        pollfd p {fd, POLLIN, 0};
        while (reply.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            reply.append(buffer, size_t(n));
        }
    }
    ::close(fd);
    auto parsed = json::parse(reply.substr(0, reply.find('\n')), nullptr, false);
    if (parsed.is_discarded() || parsed.value("ok", false) != true)
        return std::nullopt;
    return parsed["result"];
}

// The first node of the accessibility tree, depth first, that `match` accepts.
const json* find_node(const json& node, const std::function<bool(const json&)>& match)
{
    if (match(node))
        return &node;
    if (node.contains("children"))
        for (const auto& child : node["children"])
            if (const json* found = find_node(child, match))
                return found;
    return nullptr;
}

bool has_state(const json& node, std::string_view state)
{
    for (const auto& s : node.value("states", json::array()))
        if (s == state)
            return true;
    return false;
}

std::set<std::string> names_in(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

std::string joined(const std::set<std::string>& names)
{
    std::string out;
    for (const auto& n : names)
        out += (out.empty() ? "\"" : ", \"") + n + "\"";
    return out;
}

// One X server per test suite; each test opens its own window on its own home folder.
class RealInput : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        auto server = XServer::start(1280, 800);
        if (!server) {
            s_failure = server.error();
            return;
        }
        s_x = std::move(*server);
        if (!run_to_end({"xdotool", "version"}, {{"DISPLAY", s_x->display()}}).succeeded())
            s_failure = "cannot run xdotool (is the xdotool package installed?)";
    }

    static void TearDownTestSuite() { s_x.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_failure.empty()) << s_failure;
        ASSERT_TRUE(s_x->running()) << "the X server has ended";
        // Folders a to h, so that a double-click near the end of the list lands on a row that
        // the opened folder does not have.
        for (char name = 'a'; name <= 'h'; ++name)
            tree.folder(home() / std::string(1, name));
        tree.file(home() / "b/one.txt", "1");
        tree.file(home() / "b/two.txt", "2");
        tree.file(home() / "b/three.txt", "3");
        tree.file(home() / "g/only.txt", "1");
        tree.file(home() / "bundle.zip", files::test_support::RawZip().add({.name = "inside.txt", .data = "inside"}).bytes());
        tree.file(home() / "note.txt", "a note");
        open_window();
    }

    void TearDown() override
    {
        if (!m_app)
            return;
        if (m_app->running() && request(m_socket, "quit")) {
            EXPECT_TRUE(m_app->wait_exit(10s)) << "the program did not end on request";
            EXPECT_EQ(m_app->status(), 0) << app_state();
        }
        m_app.reset();
    }

    fs::path home() const { return tree.path("home"); }

    EnvChanges window_env(const fs::path& socket)
    {
        return {{"DISPLAY", s_x->display()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"WAYLAND_DISPLAY", ""},
                {"KAVO_UI_AUTOMATION_SOCKET", socket.string()},
                {"KAVO_HOME", home().string()},
                {"XDG_RUNTIME_DIR", tree.path("runtime").string()},
                {"XDG_CONFIG_HOME", tree.path("config").string()},
                {"XDG_DATA_HOME", tree.path("data").string()},
                {"XDG_STATE_HOME", tree.path("state").string()},
                // No session bus: the window must not reach services of the machine it runs on.
                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tree.path("no-bus").string()}};
    }

    void open_window()
    {
        ASSERT_EQ(::mkdir(tree.path("runtime").c_str(), 0700), 0);
        m_socket = tree.path("ui.sock");
        m_log = tree.path("app.log");
        std::string program = program_path("FILE_EXPLORER_BIN", FILE_EXPLORER_BUILT_BINARY);
        auto app = Child::start({program, home().string()}, window_env(m_socket), m_log);
        ASSERT_TRUE(app) << "cannot start " << program;
        m_app.emplace(std::move(*app));
        ASSERT_TRUE(eventually([&] { return snapshot().value("ready", false); }, 60s)) << "the window never became ready; " << app_state();
        ASSERT_TRUE(eventually([&] {
            auto found = xdo_output({"search", "--onlyvisible", "--pid", std::to_string(m_app->pid())});
            m_window = found.substr(0, found.find('\n'));
            return !m_window.empty();
        })) << "no visible X window of the program; "
            << app_state();
        // The toolkit's coordinates must be the server's pixels, or every position below is off.
        auto geometry = xdo_output({"getwindowgeometry", "--shell", m_window});
        auto root = snapshot()["root_rect"];
        ASSERT_TRUE(root.is_array() && root.size() == 4) << snapshot().dump();
        std::ostringstream expected;
        expected << "WIDTH=" << int(root[2].get<double>() - root[0].get<double>()) << "\nHEIGHT=" << int(root[3].get<double>() - root[1].get<double>());
        ASSERT_NE(geometry.find(expected.str()), std::string::npos) << geometry << " against " << root.dump();
        xdo({"windowfocus", m_window});
    }

    // --- the window, as the automation endpoint shows it

    json snapshot()
    {
        auto s = request(m_socket, "snapshot");
        return s && s->is_object() ? *s : json::object();
    }

    std::string directory() { return snapshot().value("directory", std::string()); }

    std::optional<json> a11y() { return request(m_socket, "a11y"); }

    // The centre of the file view's item named `name`, in window coordinates.
    std::optional<Point> item_centre(std::string_view name)
    {
        auto nodes = a11y();
        if (!nodes)
            return std::nullopt;
        const json* list = find_node(*nodes, [](const json& n) { return n.value("role", "") == "list" && n.value("name", "") == "Files"; });
        if (!list)
            return std::nullopt;
        for (const auto& item : list->value("children", json::array()))
            if (item.value("name", "") == name && item.value("bounds", json()).size() == 4) {
                const auto& b = item["bounds"];
                return Point {int((b[0].get<double>() + b[2].get<double>()) / 2), int((b[1].get<double>() + b[3].get<double>()) / 2)};
            }
        return std::nullopt;
    }

    bool text_input_focused()
    {
        auto nodes = a11y();
        return nodes && find_node(*nodes, [](const json& n) { return n.value("role", "") == "text-input" && has_state(n, "focused"); });
    }

    // --- the program's life

    bool alive() { return m_app && m_app->running(); }

    // Alive, or how the program ended and what it reported (a sanitizer's report from its
    // first line on, else the end of its output).
    std::string app_state()
    {
        if (!m_app)
            return "the program did not start";
        // A program that is failing right now takes a moment to write its report and end.
        if (!m_app->wait_exit(3s))
            return "the program is running";
        std::ifstream in(m_log);
        std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t report = std::min(log.find("ERROR: AddressSanitizer"), log.find("runtime error:"));
        if (report != std::string::npos)
            log = log.substr(log.rfind('\n', report) + 1, 6000);
        else if (log.size() > 6000)
            log = "…" + log.substr(log.size() - 6000);
        return "the program " + describe_status(*m_app->status()) + "; its output:\n" + log;
    }

    // Polls until `condition` holds; false when the limit passes or the program ends first.
    bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (!alive())
                return false;
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(25ms);
        }
    }

    // --- real input

    void xdo(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        auto done = run_to_end(args, {{"DISPLAY", s_x->display()}});
        EXPECT_TRUE(done.succeeded()) << args[1] << ": " << (done.status == -1 ? "cannot run xdotool" : describe_status(done.status));
    }

    std::string xdo_output(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        return run_to_end(args, {{"DISPLAY", s_x->display()}}).out;
    }

    std::vector<std::string> move_to(Point p) { return {"mousemove", "--window", m_window, std::to_string(p.x), std::to_string(p.y)}; }

    void double_click(Point p, int delay_ms)
    {
        auto args = move_to(p);
        args.insert(args.end(), {"click", "--repeat", "2", "--delay", std::to_string(delay_ms), "1"});
        xdo(args);
    }

    // Presses on `from`, moves to `to` in small steps with the button held, releases there.
    void drag(Point from, Point to)
    {
        auto args = move_to(from);
        args.insert(args.end(), {"mousedown", "1"});
        constexpr int steps = 12;
        for (int i = 1; i <= steps; ++i) {
            args.insert(args.end(), {"sleep", "0.02"});
            auto step = move_to({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
            args.insert(args.end(), step.begin(), step.end());
        }
        args.insert(args.end(), {"sleep", "0.05", "mouseup", "1"});
        xdo(args);
    }

    // Waits until the window has handled every X event sent before: X delivers in order, so once
    // a pointer move sent now has reached the file view, everything before it has too. False
    // when the program ends first.
    bool survives_pending_input()
    {
        json view;
        if (!eventually([&] { return (view = snapshot()["viewport_rect"]).is_array(); }))
            return false;
        Point spot {int(view[0].get<double>()) + 200 + int(++m_syncs % 50), int(view[3].get<double>()) - 10};
        xdo(move_to(spot));
        return eventually([&] {
            auto cursor = snapshot()["last_cursor"];
            return cursor.is_array() && cursor[0] == double(spot.x) && cursor[1] == double(spot.y);
        });
    }

    static inline std::unique_ptr<XServer> s_x;
    static inline std::string s_failure;

    TempTree tree;
    std::optional<Child> m_app;
    fs::path m_socket;
    fs::path m_log;
    std::string m_window;
    unsigned m_syncs = 0;
};

struct DoubleClickCase {
    const char* label;
    const char* name;
    int delay_ms;
};

void PrintTo(const DoubleClickCase& c, std::ostream* out) { *out << c.name << ", " << c.delay_ms << " ms between the clicks"; }

class DoubleClickUnderX : public RealInput, public ::testing::WithParamInterface<DoubleClickCase> { };

// The row is pressed twice within the double-click time; the opened folder may have fewer
// entries than the row's index, so the events that follow the opening press must be measured
// against the new folder, not the old rows.
TEST_P(DoubleClickUnderX, OpensTheItemAndKeepsRunning)
{
    const auto& c = GetParam();
    auto at = item_centre(c.name);
    ASSERT_TRUE(at) << c.name << " is not shown";
    double_click(*at, c.delay_ms);
    fs::path opened = home() / c.name;
    ASSERT_TRUE(eventually([&] { return directory() == opened.string(); })) << "the window shows " << directory() << "; " << app_state();
    ASSERT_TRUE(survives_pending_input()) << app_state();
    EXPECT_EQ(directory(), opened.string());
}

INSTANTIATE_TEST_SUITE_P(Rows, DoubleClickUnderX,
                         ::testing::Values(DoubleClickCase {"FolderWithMoreEntriesThanItsRow", "b", 40},
                                           DoubleClickCase {"NearTheEndHoldingOneFile", "g", 40},
                                           DoubleClickCase {"NearTheEndHoldingOneFileSlowly", "g", 70},
                                           DoubleClickCase {"LastFolderEmpty", "h", 70},
                                           DoubleClickCase {"ZipArchive", "bundle.zip", 40},
                                           DoubleClickCase {"ZipArchiveSlowly", "bundle.zip", 70}),
                         [](const auto& row) { return std::string(row.param.label); });

class DragUnderX : public RealInput, public ::testing::WithParamInterface<const char*> { };

TEST_P(DragUnderX, DroppingAFileOnAFolderMovesIt)
{
    std::string mode = GetParam();
    if (mode == "grid") {
        ASSERT_TRUE(request(m_socket, "invoke", {{"action", "files.folder-command"}, {"class", 2}, {"payload", "grid"}}));
        ASSERT_TRUE(eventually([&] { return snapshot().value("view_mode", "") == "Grid"; })) << app_state();
    }
    auto from = item_centre("note.txt");
    auto to = item_centre("c");
    ASSERT_TRUE(from && to);
    drag(*from, *to);
    ASSERT_TRUE(eventually([&] { return fs::exists(home() / "c/note.txt"); }))
        << "home holds " << joined(names_in(home())) << "; " << app_state();
    ASSERT_TRUE(survives_pending_input()) << app_state();
    EXPECT_FALSE(fs::exists(home() / "note.txt"));
    EXPECT_TRUE(eventually([&] { return snapshot().value("entry_count", 0) == 9; })) << snapshot().dump();
}

INSTANTIATE_TEST_SUITE_P(Views, DragUnderX, ::testing::Values("list", "grid"), [](const auto& row) { return std::string(row.param); });

TEST_F(RealInput, NewFolderTakesTheTypedNameWithItsCapitals)
{
    auto before = names_in(home());
    xdo({"key", "ctrl+shift+n"});
    ASSERT_TRUE(eventually([&] { return snapshot()["selected_names"] == json::array({"New Folder"}) && text_input_focused(); }))
        << snapshot().dump() << "; " << app_state();
    xdo({"type", "My Projects"});
    xdo({"key", "Return"});
    auto added = [&] {
        std::set<std::string> now;
        for (const auto& n : names_in(home()))
            if (!before.contains(n))
                now.insert(n);
        return now;
    };
    ASSERT_TRUE(eventually([&] { return added() == std::set<std::string> {"My Projects"}; }))
        << "new in home: " << joined(added()) << "; " << app_state();
    ASSERT_TRUE(survives_pending_input()) << app_state();
}

// Primary+Z takes a rename back, and Primary+Shift+Z does it again; while the name field is
// open the same keys only edit its text.
TEST_F(RealInput, PrimaryZUndoesARenameAndPrimaryShiftZRedoesIt)
{
    auto before = names_in(home());
    xdo({"key", "ctrl+shift+n"});
    ASSERT_TRUE(eventually([&] { return snapshot()["selected_names"] == json::array({"New Folder"}) && text_input_focused(); }))
        << snapshot().dump() << "; " << app_state();
    xdo({"type", "Draft"});
    xdo({"key", "ctrl+z"});
    xdo({"key", "Return"});
    ASSERT_TRUE(eventually([&] { return fs::exists(home() / "Draft"); })) << joined(names_in(home())) << "; " << app_state();
    // Now the folder is renamed as the user typed it; the whole step back is one undo each.
    xdo({"key", "F2"});
    ASSERT_TRUE(eventually([&] { return text_input_focused(); })) << app_state();
    xdo({"key", "ctrl+a"});
    xdo({"type", "Final"});
    xdo({"key", "Return"});
    ASSERT_TRUE(eventually([&] { return fs::exists(home() / "Final") && !text_input_focused(); })) << app_state();
    xdo({"key", "ctrl+z"});
    EXPECT_TRUE(eventually([&] { return fs::exists(home() / "Draft") && !fs::exists(home() / "Final"); }))
        << joined(names_in(home())) << "; " << app_state();
    xdo({"key", "ctrl+shift+z"});
    EXPECT_TRUE(eventually([&] { return fs::exists(home() / "Final") && !fs::exists(home() / "Draft"); }))
        << joined(names_in(home())) << "; " << app_state();
    ASSERT_TRUE(survives_pending_input()) << app_state();
}

TEST_F(RealInput, ATypedLocationReplacesTheShownOneAndOpens)
{
    fs::path target = tree.folder("Shared Drafts/Q3 Report");
    xdo({"key", "ctrl+l"});
    ASSERT_TRUE(eventually([&] { return text_input_focused(); })) << app_state();
    xdo({"type", target.string()});
    xdo({"key", "Return"});
    ASSERT_TRUE(eventually([&] { return directory() == target.string(); })) << "the window shows " << directory() << "; " << app_state();
    ASSERT_TRUE(survives_pending_input()) << app_state();
}

}

// Files copied or cut in one window go over the X clipboard as other file managers exchange
// them, and paste in another program; a cut there moves them.
TEST_F(RealInput, FilesCopiedHerePasteInAnotherProgram)
{
    fs::path other_socket = tree.path("other.sock");
    std::string program = program_path("FILE_EXPLORER_BIN", FILE_EXPLORER_BUILT_BINARY);
    auto other = Child::start({program, (home() / "a").string()}, window_env(other_socket), tree.path("other.log"));
    ASSERT_TRUE(other);
    ASSERT_TRUE(eventually([&] { return request(other_socket, "ping").has_value(); }, 60s));

    const struct {
        const char* name;
        const char* keys;
        bool moved;
    } rows[] = {{"note.txt", "ctrl+c", false}, {"bundle.zip", "ctrl+x", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keys);
        // The other window was mapped on top of this one: bring this one up before clicking.
        xdo({"windowraise", m_window, "windowfocus", "--sync", m_window});
        auto at = item_centre(row.name);
        ASSERT_TRUE(at) << row.name;
        auto click = move_to(*at);
        click.insert(click.end(), {"click", "1", "key", row.keys});
        xdo(click);
        ASSERT_TRUE(survives_pending_input()) << app_state();
        // The other window pastes what this one put on the system clipboard.
        ASSERT_TRUE(request(other_socket, "invoke", {{"action", "files.paste"}, {"class", 2}}));
        EXPECT_TRUE(eventually([&] { return fs::exists(home() / "a" / row.name); })) << row.name;
        EXPECT_EQ(fs::exists(home() / row.name), !row.moved);
    }
    request(other_socket, "quit");
    EXPECT_TRUE(other->wait_exit(10s));
}

// Another program reads what Files copied from the X clipboard, in the formats file managers
// and other applications take: a list of URIs, the desktop's copied-files list with copy or cut,
// and plain text.
TEST_F(RealInput, FilesCopiedHereAreOnTheXClipboardInEveryFormat)
{
    auto clipboard = [&](const std::string& target) {
        return run_to_end({"xclip", "-o", "-selection", "clipboard", "-t", target}, {{"DISPLAY", s_x->display()}}).out;
    };
    const struct {
        const char* name;
        const char* keys;
        const char* verb;
    } rows[] = {{"note.txt", "ctrl+c", "copy"}, {"bundle.zip", "ctrl+x", "cut"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keys);
        auto at = item_centre(row.name);
        ASSERT_TRUE(at) << row.name;
        auto click = move_to(*at);
        click.insert(click.end(), {"click", "1", "key", row.keys});
        xdo(click);
        ASSERT_TRUE(survives_pending_input()) << app_state();
        std::string uri = kavo_services::file_uri(home() / row.name);
        EXPECT_TRUE(eventually([&] { return clipboard("text/uri-list").find(uri) != std::string::npos; })) << clipboard("TARGETS");
        std::string targets = clipboard("TARGETS");
        for (const char* target : {"text/uri-list", "x-special/gnome-copied-files", "UTF8_STRING"})
            EXPECT_NE(targets.find(target), std::string::npos) << target << " in " << targets;
        EXPECT_EQ(clipboard("x-special/gnome-copied-files").substr(0, std::string(row.verb).size() + 1), std::string(row.verb) + "\n");
        EXPECT_NE(clipboard("x-special/gnome-copied-files").find(uri), std::string::npos);
        EXPECT_NE(clipboard("UTF8_STRING").find((home() / row.name).string()), std::string::npos);
    }
}

// Files another program put on the X clipboard paste here: a plain URI list copies, the
// desktop's copied-files list with "cut" moves.
TEST_F(RealInput, FilesOnAnotherProgramsClipboardPasteHere)
{
    tree.file("elsewhere/copied.txt", "copied");
    tree.file("elsewhere/cut.txt", "cut");
    const struct {
        const char* target;
        const char* name;
        std::string content;
        bool moved;
    } rows[] = {
        {"text/uri-list", "copied.txt", kavo_services::file_uri(tree.path("elsewhere/copied.txt")) + "\r\n", false},
        {"x-special/gnome-copied-files", "cut.txt", "cut\n" + kavo_services::file_uri(tree.path("elsewhere/cut.txt")), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        fs::path offer = tree.file(std::string("offer-") + row.name, row.content);
        auto owner = Child::start({"xclip", "-quiet", "-selection", "clipboard", "-t", row.target, "-i", offer.string()},
                                  {{"DISPLAY", s_x->display()}});
        ASSERT_TRUE(owner) << "cannot run xclip (is the xclip package installed?)";
        ASSERT_TRUE(eventually([&] {
            auto targets = run_to_end({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}, {{"DISPLAY", s_x->display()}}).out;
            return targets.find(row.target) != std::string::npos;
        }));
        xdo({"windowfocus", "--sync", m_window, "key", "ctrl+v"});
        EXPECT_TRUE(eventually([&] { return fs::exists(home() / row.name); })) << app_state();
        EXPECT_EQ(fs::exists(tree.path("elsewhere") / row.name), !row.moved);
        owner->terminate();
    }
}

// A file dragged from another program's window (a GTK one, so the drag is not Qt talking to
// itself) and dropped on the file list is copied into the folder; the original stays.
TEST_F(RealInput, AFileDraggedInFromAnotherProgramIsCopiedIn)
{
    tree.file("elsewhere/dropped.txt", "dropped");
    fs::path log = tree.path("source.log");
    auto source = Child::start({"/usr/bin/python3", DRAG_SOURCE_SCRIPT, kavo_services::file_uri(tree.path("elsewhere/dropped.txt"))},
                               {{"DISPLAY", s_x->display()}}, log);
    ASSERT_TRUE(source);
    auto read_log = [&] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_TRUE(eventually([&] { return read_log().find("ready") != std::string::npos; }, 30s)) << read_log();
    // The source sits at the top left; this window moves right of it.
    xdo({"windowmove", "--sync", m_window, "300", "0"});
    std::vector<std::string> args = {"mousemove", "60", "60", "sleep", "0.2", "mousedown", "1"};
    for (int x = 80; x <= 900; x += 60)
        args.insert(args.end(), {"sleep", "0.03", "mousemove", std::to_string(x), "700"});
    args.insert(args.end(), {"sleep", "0.3", "mousemove", "905", "705", "sleep", "0.3", "mouseup", "1"});
    xdo(args);
    EXPECT_TRUE(eventually([&] { return fs::exists(home() / "dropped.txt"); }, 15s)) << read_log() << app_state();
    EXPECT_TRUE(fs::exists(tree.path("elsewhere/dropped.txt")));
    source->terminate();
}

// The keys every file manager has, typed on a real keyboard: with Alt, Up and Home act on
// folders where the plain keys only move the focus; the mouse's back and forward buttons step
// through the history.
TEST_F(RealInput, AltKeysAndTheMouseHistoryButtonsMoveBetweenFolders)
{
    auto shows = [&](const fs::path& folder) { return eventually([&] { return directory() == folder.string(); }); };
    xdo({"key", "ctrl+l"});
    ASSERT_TRUE(eventually([&] { return text_input_focused(); })) << app_state();
    xdo({"type", "b"});
    xdo({"key", "Return"});
    ASSERT_TRUE(shows(home() / "b")) << "a typed name opens from the shown folder; " << app_state();
    xdo({"windowfocus", "--sync", m_window, "key", "alt+Up"});
    ASSERT_TRUE(shows(home())) << "Alt+Up: the parent folder; " << app_state();
    xdo(move_to({300, 300}));
    xdo({"click", "8"});
    ASSERT_TRUE(shows(home() / "b")) << "the mouse's back button; " << app_state();
    xdo({"click", "9"});
    ASSERT_TRUE(shows(home())) << "and its forward button; " << app_state();
    xdo({"key", "ctrl+l"});
    ASSERT_TRUE(eventually([&] { return text_input_focused(); })) << app_state();
    xdo({"type", "g"});
    xdo({"key", "Return"});
    ASSERT_TRUE(shows(home() / "g")) << app_state();
    xdo({"windowfocus", "--sync", m_window, "key", "alt+Home"});
    ASSERT_TRUE(shows(home())) << "Alt+Home: home; " << app_state();
    xdo({"key", "ctrl+2"});
    EXPECT_TRUE(eventually([&] { return snapshot()["view_mode"] == "Grid"; })) << "Primary+2: the grid; " << app_state();
    xdo({"key", "ctrl+1"});
    EXPECT_TRUE(eventually([&] { return snapshot()["view_mode"] == "List"; })) << "Primary+1: the list; " << app_state();
    ASSERT_TRUE(survives_pending_input()) << app_state();
}

TEST_F(RealInput, ChangesMadeByAnotherProgramShowAtOnceAndADeletedFolderGivesWay)
{
    auto big = home() / "big";
    tree.folder(big);
    for (int i = 0; i < 5000; ++i)
        tree.file(big / ("item-" + std::to_string(i)));
    xdo({"key", "ctrl+l"});
    ASSERT_TRUE(eventually([&] { return text_input_focused(); })) << app_state();
    xdo({"type", "big"});
    xdo({"key", "Return"});
    ASSERT_TRUE(eventually([&] { return directory() == big.string() && snapshot().value("entry_count", 0) == 5000; })) << app_state();

    // A folder this size was listed again only every 12 seconds; a watched one shows a change
    // within a frame or two.
    for (const char* what : {"created", "deleted"}) {
        auto started = std::chrono::steady_clock::now();
        if (std::string_view(what) == "created")
            tree.file(big / "from-another-program.txt");
        else
            fs::remove(big / "from-another-program.txt");
        size_t expected = std::string_view(what) == "created" ? 5001 : 5000;
        ASSERT_TRUE(eventually([&] { return snapshot().value("entry_count", size_t(0)) == expected; }, 5s)) << what << "; " << app_state();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << what;
    }

    fs::remove_all(big);
    EXPECT_TRUE(eventually([&] { return directory() == home().string(); }, 5s)) << "the deleted folder's parent is shown; " << app_state();
    ASSERT_TRUE(survives_pending_input()) << app_state();
}

// The edge of a column's title, dragged with the real pointer, widens that column and sorts
// nothing; a right-click opens the menu at the pointer, below the row it is about.
TEST_F(RealInput, AHeaderEdgeResizesAndTheMenuOpensBelowTheClickedRow)
{
    auto column = [&](const char* word) -> std::optional<std::pair<double, double>> {
        auto shown = snapshot();
        for (const auto& c : shown["columns"])
            if (c.value("column", "") == word)
                return std::pair{c["left"].get<double>(), c["right"].get<double>()};
        return std::nullopt;
    };
    std::optional<std::pair<double, double>> type;
    ASSERT_TRUE(eventually([&] { return (type = column("type")).has_value(); })) << "a window this wide shows the Type column; " << app_state();
    auto view = snapshot()["viewport_rect"];
    Point edge{int(type->first) - 5, int(view[1].get<double>()) + 15};
    auto sorted_by = snapshot()["sort_by"];
    drag(edge, {edge.x - 80, edge.y});
    ASSERT_TRUE(eventually([&] {
        auto now = column("type");
        return now && std::abs((now->second - now->first) - (type->second - type->first + 80)) <= 2;
    })) << "the Type column is 80 pixels wider; " << snapshot()["columns"].dump() << app_state();
    EXPECT_EQ(snapshot()["sort_by"], sorted_by) << "a drag of an edge is no press on a title";

    auto row = item_centre("c");
    ASSERT_TRUE(row);
    auto args = move_to({row->x - 40, row->y});
    args.insert(args.end(), {"click", "3"});
    xdo(args);
    json menu;
    ASSERT_TRUE(eventually([&] {
        auto nodes = a11y();
        const json* found = nodes ? find_node(*nodes, [](const json& n) { return n.value("role", "") == "menu"; }) : nullptr;
        if (found)
            menu = *found;
        return found != nullptr;
    })) << app_state();
    auto bounds = menu["bounds"];
    double row_top = row->y - 17, row_bottom = row->y + 17;
    EXPECT_TRUE(bounds[1].get<double>() >= row_bottom - 1 || bounds[3].get<double>() <= row_top + 1)
        << "the menu covers the row: " << bounds.dump() << " over " << row->y;
    EXPECT_NEAR(bounds[0].get<double>(), row->x - 40, 1) << "at the pointer";
    xdo({"key", "Escape"});
    ASSERT_TRUE(survives_pending_input()) << app_state();
}
