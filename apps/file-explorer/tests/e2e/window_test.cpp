// Starts the real program offscreen with a private automation socket and drives it the way a
// user's tools would: through kavo-ctl and a raw socket.
#include "e2e/child_process.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace files::e2e;
using kavo_testing::TempTree;
using json = nlohmann::ordered_json;

namespace {

// Declared ahead so that SetUp can wait for the endpoint before the definition below.
int connect_to(const std::filesystem::path& path);

// Each test gets a fresh tree and a running window on home; TearDown kills the process if the test
// left it running.
class RunningWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // home holds one folder and two files, which is why the first snapshot counts 3 entries.
        tree.folder("home");
        tree.folder("home/sub");
        tree.file("home/a.txt", "a");
        tree.file("home/b.txt", "bb");
        m_socket = tree.path("ui.sock");
        // The block outlives the spawn below, so the environment pointers stay valid while
        // posix_spawn reads them.
        EnvBlock env({{"KAVO_UI_AUTOMATION_SOCKET", m_socket.string()},
                      {"QT_QPA_PLATFORM", "offscreen"},
                      {"KAVO_HOME", tree.path("home").string()},
                      {"XDG_CONFIG_HOME", tree.path("config").string()},
                      {"XDG_STATE_HOME", tree.path("state").string()},
                      {"XDG_DATA_HOME", tree.path("data").string()},
                      // Not the session of whoever runs the tests: a window there would take
                      // this one's start over.
                      {"DBUS_SESSION_BUS_ADDRESS", ""}});
        ArgBlock argv({program_path("FILE_EXPLORER_BIN", FILE_EXPLORER_BUILT_BINARY), tree.path("home").string()});
        // posix_spawn takes argv[0] as the program's path, so the program path must be a usable
        // path and is not looked up on PATH.
        ASSERT_EQ(posix_spawn(&m_pid, argv.get()[0], nullptr, nullptr, argv.get(), env.get()), 0);
        auto deadline = std::chrono::steady_clock::now() + 20s;
        // The socket file appears at bind(), a moment before the window listens on it: wait for
        // a connection, not for the file.
        int probe = -1;
        // Retries the connection every 20 ms for up to 20 s; the probe connection is closed at
        // once and serves only as the ready signal.
        while ((probe = connect_to(m_socket)) < 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ASSERT_GE(probe, 0) << "the window never opened its endpoint";
        ::close(probe);
    }

    void TearDown() override
    {
        // waitpid with WNOHANG returns 0 only while the child is still running, so a process that
        // has already exited, or was reaped by wait_exit, is not killed.
        if (m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // kavo-ctl OP PARAMS → the printed result.
    json ctl(const std::string& op, const json& params = json::object(), int expected_status = 0)
    {
        std::vector<std::string> argv = {program_path("KAVO_CTL_BIN", KAVO_CTL_BUILT_BINARY), "--socket", m_socket.string(), op};
        if (!params.empty())
            argv.push_back(params.dump());
        auto result = run_to_end(argv, {});
        EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == expected_status) << op << ": " << result.out;
        return json::parse(result.out, nullptr, false);
    }

    // One key event; `shift` is always sent, as false when not asked for.
    json key(const char* name, bool shift = false)
    {
        return ctl("input", {{"events", {{{"type", "key"}, {"key", name}, {"shift", shift}}}}});
    }

    // Waits for the process to end by itself; its exit status, or -1.
    int wait_exit(std::chrono::seconds limit)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return status;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    TempTree tree;
    std::filesystem::path m_socket;
    pid_t m_pid = -1;
};

// A blocking Unix stream connection to the window's socket; the descriptor is closed and -1
// returned when nobody is listening yet.
int connect_to(const std::filesystem::path& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // One byte of sun_path is left for the terminating zero, which the zeroed address already
    // holds.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}

TEST_F(RunningWindow, ShowsNavigatesAndQuitsOnRequest)
{
    // The ping reply names the application, which shows that the endpoint belongs to the explorer.
    EXPECT_EQ(ctl("ping")["app"], "so.kavo.file-explorer");
    auto snapshot = ctl("snapshot");
    EXPECT_EQ(snapshot["directory"], tree.path("home").string());
    EXPECT_EQ(snapshot["entry_count"], 3);
    EXPECT_EQ(snapshot["ready"], true);

    // Down focuses the first row, sub, because folders are listed first; Shift+Down extends the
    // selection to a.txt.
    key("Down");
    key("Down", true);
    snapshot = ctl("snapshot");
    EXPECT_EQ(snapshot["selected_names"], json::array({"sub", "a.txt"}));

    // Home then Enter opens sub; Backspace returns to the parent.
    key("Home");
    key("Enter");
    EXPECT_EQ(ctl("snapshot")["directory"], tree.path("home/sub").string());
    key("Backspace");
    EXPECT_EQ(ctl("snapshot")["directory"], tree.path("home").string());

    // The context menu from the keyboard: Menu key, Down to "Open", Enter.
    key("Home");
    // Down from the Menu key lands on the menu's first item, Open, which opens the focused folder
    // just as Enter did.
    ctl("input", {{"events", {{{"type", "key"}, {"key", "Menu"}}, {{"type", "key"}, {"key", "Down"}}, {{"type", "key"}, {"key", "Enter"}}}}});
    EXPECT_EQ(ctl("snapshot")["directory"], tree.path("home/sub").string());
    key("Backspace");

    // The platform's route: the same commands through published actions.
    auto folder_command = [&](const char* kind) {
        return ctl("invoke", {{"action", "files.folder-command"}, {"class", 2}, {"payload", kind}});
    };
    // From home, up reaches the tree root, and back returns to home.
    folder_command("up");
    EXPECT_EQ(ctl("snapshot")["directory"], tree.path().string());
    folder_command("back");
    EXPECT_EQ(ctl("snapshot")["directory"], tree.path("home").string());
    folder_command("sort-size");
    EXPECT_EQ(ctl("snapshot")["sort_by"], "Size");
    auto resources = ctl("resources");
    EXPECT_EQ(resources[0]["type"], "files.folder");
    // jump is not accepted, so kavo-ctl exits with status 1, which is what this call expects.
    ctl("invoke", {{"action", "files.folder-command"}, {"class", 2}, {"payload", "jump"}}, 1);

    auto a11y = ctl("a11y");
    EXPECT_EQ(a11y["role"], "window");

    // Another program's new file shows up through the silent refresh.
    tree.file("home/c.txt");
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ctl("snapshot")["entry_count"] != 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ctl("snapshot")["entry_count"], 4);

    ctl("quit");
    EXPECT_EQ(wait_exit(10s), 0);
}

TEST_F(RunningWindow, AnOversizedRequestLineIsRefusedAndTheWindowGoesOn)
{
    int fd = connect_to(m_socket);
    ASSERT_GE(fd, 0);
    // One byte more than 1 MiB plus 15, then a newline: a request line the window refuses.
    std::string line((1 << 20) + 16, 'x');
    line.push_back('\n');
    // The server may close while we still write; what matters is its answer and the close.
    (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    // Reads until the window closes the connection, a read fails, or no data comes for 10 s.
    while (::poll(&p, 1, 10000) > 0) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        reply.append(buffer, size_t(n));
    }
    ::close(fd);
    // Only the first line is parsed; a reply without a newline is parsed whole.
    auto parsed = json::parse(reply.substr(0, reply.find('\n')), nullptr, false);
    EXPECT_EQ(parsed["ok"], false) << reply;
    // A new request on a fresh connection still gets an answer after the refusal.
    EXPECT_EQ(ctl("ping")["app"], "so.kavo.file-explorer");
    ctl("quit");
    EXPECT_EQ(wait_exit(10s), 0);
}

namespace {

// One client of the endpoint on its own connection: a request line out, its reply line in.
class Client {
public:
    explicit Client(const std::filesystem::path& socket) : m_fd(connect_to(socket)) { }
    ~Client()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    void send(const json& request)
    {
        std::string line = request.dump() + "\n";
        // The whole line must go out in a single send; a partial write fails the assertion and
        // returns from send only.
        ASSERT_EQ(::send(m_fd, line.data(), line.size(), MSG_NOSIGNAL), ssize_t(line.size()));
    }
    // The reply, or null when none came within `limit`.
    json reply(std::chrono::milliseconds limit)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (m_buffer.find('\n') == std::string::npos) {
            // The time left is recomputed on every round, so partial reads cannot stretch the
            // total wait beyond `limit`.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{m_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                return nullptr;
            char buffer[4096];
            ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return nullptr;
            m_buffer.append(buffer, size_t(n));
        }
        size_t end = m_buffer.find('\n');
        json parsed = json::parse(m_buffer.substr(0, end), nullptr, false);
        m_buffer.erase(0, end + 1);
        return parsed;
    }

private:
    int m_fd;
    std::string m_buffer;
};

}

// A long paste runs off the window's thread: the window answers meanwhile, lists the job and
// cancels it, and the script that pasted gets its reply when the job has ended.
TEST_F(RunningWindow, AScriptWaitsForALongPasteWhileTheWindowAnswers)
{
    {
        // 512 blocks of 1 MiB make 512 MiB, large enough that the copy is still running while the
        // test pings and cancels.
        std::ofstream big(tree.path("home/big.bin"), std::ios::binary);
        std::string block(1 << 20, 'x');
        for (int i = 0; i < 512; ++i)
            big.write(block.data(), std::streamsize(block.size()));
    }
    tree.folder("home/dest");
    // The refresh publishes big.bin and dest, which were created after the window listed home.
    ctl("invoke", {{"action", "files.refresh"}});
    auto resources = ctl("resources");
    std::string big_id, dest_id;
    for (const auto& resource : resources) {
        if (resource.value("type", "") != "files.entry")
            continue;
        if (resource.value("label", "") == "big.bin")
            big_id = resource["id"];
        if (resource.value("label", "") == "dest")
            dest_id = resource["id"];
    }
    ASSERT_FALSE(big_id.empty() || dest_id.empty()) << resources.dump();
    // Copies big.bin by its resource id; the following paste into dest uses it.
    ctl("invoke", {{"action", "files.entry-command"}, {"class", 2}, {"payload", {"copy", big_id}}});
    ctl("invoke", {{"action", "files.open"}, {"class", 2}, {"payload", dest_id}});
    ASSERT_EQ(ctl("snapshot")["directory"], tree.path("home/dest").string());

    // The paste request goes out on its own connection and is not read yet; its reply comes only
    // when the job ends.
    Client paster(m_socket);
    paster.send({{"id", 1}, {"op", "invoke"}, {"action", "files.paste"}, {"class", 2}, {"payload", "paste"}});
    Client other(m_socket);
    json jobs;
    // Jobs are polled on a second connection until the copy appears, for up to 10 s.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    do {
        other.send({{"id", 2}, {"op", "jobs"}});
        jobs = other.reply(5s);
    } while (jobs["result"].empty() && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(jobs["result"].size(), 1u) << jobs.dump();
    EXPECT_EQ(jobs["result"][0]["title"], "Copying 1 item to dest");
    auto started = std::chrono::steady_clock::now();
    other.send({{"id", 3}, {"op", "ping"}});
    EXPECT_EQ(other.reply(5s)["ok"], true);
    // An answer within 1 s shows that the copy does not hold up the window's request handling.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "the window answers while it copies";

    other.send({{"id", 4}, {"op", "cancel"}, {"job", jobs["result"][0]["id"]}});
    json cancelled = other.reply(5s);
    json pasted = paster.reply(30s);
    ASSERT_EQ(pasted["id"], 1) << pasted.dump();
    EXPECT_EQ(pasted["ok"], true);
    // The cancel stops the copy unless it came after the item's last boundary (its data was
    // written and being flushed): either way the item is whole or absent.
    if (pasted["status"] == "Copied 0 of 1 item; cancelled") {
        EXPECT_EQ(cancelled["ok"], true);
        EXPECT_FALSE(std::filesystem::exists(tree.path("home/dest/big.bin")));
    } else {
        EXPECT_EQ(pasted["status"], "Pasted 1 item");
        EXPECT_EQ(std::filesystem::file_size(tree.path("home/dest/big.bin")), uint64_t(512) << 20);
    }
    // No entry whose name starts with a dot is left behind in dest, whichever outcome occurred.
    for (const auto& entry : std::filesystem::directory_iterator(tree.path("home/dest")))
        EXPECT_FALSE(entry.path().filename().native().starts_with(".")) << entry.path();
    // A job id that no job has gives a reply with ok false.
    other.send({{"id", 5}, {"op", "cancel"}, {"job", 12345}});
    EXPECT_EQ(other.reply(5s)["ok"], false);
    ctl("quit");
    EXPECT_EQ(wait_exit(10s), 0);
}

namespace {

// A PNG's width and height are read from the IHDR chunk, big-endian at byte offsets 16 and 20;
// bytes 00 00 03 20 at 16 read as 800. A short or missing file leaves zeros and gives 0 by 0.
std::pair<uint32_t, uint32_t> png_size(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    auto be32 = [&](int at) { return uint32_t(header[at]) << 24 | uint32_t(header[at + 1]) << 16 | uint32_t(header[at + 2]) << 8 | header[at + 3]; };
    return {be32(16), be32(20)};
}

}

TEST(Scenes, RenderWithoutADisplayAndFallBackOnBadSizes)
{
    TempTree tree;
    tree.file("home/x.txt");
    // Display variables are emptied, so the shot must render with no display server at all.
    EnvChanges env = {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"KAVO_HOME", tree.path("home").string()},
                      {"XDG_CONFIG_HOME", tree.path("config").string()}, {"XDG_STATE_HOME", tree.path("state").string()}};
    std::string program = program_path("FILE_EXPLORER_BIN", FILE_EXPLORER_BUILT_BINARY);
    struct Case {
        const char* scene;
        const char* size;
        std::pair<uint32_t, uint32_t> expected;
    } cases[] = {{"grid", "800x600", {800, 600}}, {"error", "800", {1200, 720}}, {"status", "axb", {1200, 720}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        auto out = tree.path(std::string(c.scene) + ".png");
        auto result = run_to_end({program, "--shot", c.scene, "--size", c.size, "--shot-out", out.string()}, env);
        ASSERT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0) << result.out;
        // On success the program prints exactly one confirmation line naming the output file.
        EXPECT_EQ(result.out, "file-explorer: wrote shot to " + out.string() + "\n");
        EXPECT_EQ(png_size(out), c.expected);
    }
    // An unknown scene counts as a wrong command line: exit status 2, with nothing in the captured
    // output.
    auto refused = run_to_end({program, "--shot", "no-such-scene"}, env);
    EXPECT_TRUE(WIFEXITED(refused.status) && WEXITSTATUS(refused.status) == 2) << "a wrong command line";
    EXPECT_EQ(refused.out, "");
}
