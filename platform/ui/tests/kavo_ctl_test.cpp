/*
 * Runs the kavo-ctl binary as a child process against an automation server started in a temporary
 * folder, and checks its exit codes, stdout, stderr and the input the host receives. Before each
 * test, the KavoCtl fixture starts the server and a HostLoop that serves FakeHost. run_ctl spawns
 * the binary with an edited environment and captures its output through files. The table expects 0
 * on success, 1 for error replies, failed outcomes, unknown ops and bad parameters, and 2 for
 * command-line, JSON and connection problems.
 */
#include "automation_test_support.hpp"

#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

// The test process's own environment, which is copied into each child's.
extern char** environ;

namespace automation_test {
namespace {

struct CtlRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Reads the whole file as bytes, so output is compared exactly.
std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs kavo-ctl with the given arguments and environment overrides (nullopt removes a variable).
CtlRun run_ctl(const TempDir& dir, const std::vector<std::string>& args,
            const std::vector<std::pair<std::string, std::optional<std::string>>>& env = {})
{
    // KAVO_CTL_BIN picks the binary when it is set and non-empty; otherwise the path fixed at
    // build time is used.
    const char* binary = std::getenv("KAVO_CTL_BIN");
    if (!binary || !*binary)
        binary = KAVO_CTL_BUILT_BINARY;
    std::vector<std::string> environment;
    // Keeps each inherited NAME=value entry unless an override names the same variable. Matching
    // on the name plus "=" stops an override of FOO from also dropping FOOBAR.
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool overridden = false;
        for (const auto& [name, value] : env)
            overridden = overridden || entry.starts_with(name + "=");
        if (!overridden)
            environment.push_back(entry);
    }
    // A nullopt override leaves the variable out entirely, while an empty string still sets it, to
    // empty.
    for (const auto& [name, value] : env) {
        if (value)
            environment.push_back(name + "=" + *value);
    }
    // posix_spawn takes non-const char pointers. The strings behind them outlive the spawn call,
    // and argv[0] is the binary path.
    std::vector<char*> argv{const_cast<char*>(binary)};
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // envp points into environment's strings, which are not changed after this, so the pointers
    // stay valid.
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    fs::path out = dir / "ctl.out";
    fs::path err = dir / "ctl.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdout and stderr go to files that are truncated on each run, so a run never sees the
    // previous run's output.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, binary, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot run " << binary << ": " << std::strerror(spawned);
        return {};
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    CtlRun run;
    // A child killed by a signal reports -1, which no row expects.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_all(out);
    run.err = read_all(err);
    return run;
}

class KavoCtl : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto server = kavo_ui::automation::Server::start(socket_path());
        ASSERT_TRUE(server.has_value()) << server.error();
        // The loop takes the server and serves its requests against m_host.
        m_loop.emplace(std::move(*server), m_host);
    }

    // The name holds the test's pid, and the ping row expects a reply with the app name before it
    // and that same pid.
    fs::path socket_path() const { return m_dir / "run" / ("so.kavo.test." + std::to_string(::getpid()) + ".sock"); }

    CtlRun ctl(const std::vector<std::string>& args,
            const std::vector<std::pair<std::string, std::optional<std::string>>>& env = {})
    {
        return run_ctl(m_dir, args, env);
    }

    // Members are destroyed in reverse order, so m_loop and m_host go before the folder that holds
    // the socket.
    TempDir m_dir;
    FakeHost m_host;
    std::optional<HostLoop> m_loop;
};

TEST_F(KavoCtl, ExitCodesAndOutput)
{
    const std::string socket = socket_path().string();
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        std::optional<json> printed;  // the JSON on stdout when the request succeeded
        const char* in_stderr;
    };
    // in_stderr is matched as a substring. An empty one together with printed JSON means stderr
    // must be empty.
    const Row rows[] = {
        {"ping", {"--socket", socket, "ping"}, 0, json{{"app", "so.kavo.test"}, {"pid", ::getpid()}}, ""},
        {"socket=", {"--socket=" + socket, "search", R"({"query": "q", "limit": 3})"}, 0,
         json{{"query", "q"}, {"limit", 3}}, ""},
        {"string result", {"--socket", socket, "screenshot", R"({"path": "/tmp/a.png"})"}, 0, json("/tmp/a.png"), ""},
        {"null result", {"--socket", socket, "snapshot"}, 0, json(nullptr), ""},
        {"error reply", {"--socket", socket, "invoke", R"({"action": "fail"})"}, 1, std::nullopt, "the action failed"},
        {"failed outcome", {"--socket", socket, "invoke", R"({"action": "partly"})"}, 1, json{{"done", "partly"}}, "Pasted 0 (1 failed)"},
        {"unknown op", {"--socket", socket, "launch"}, 1, std::nullopt, "unknown op \"launch\""},
        {"bad parameter", {"--socket", socket, "resize", R"({"width": 0, "height": 5})"}, 1, std::nullopt, "\"width\""},
        {"params not JSON", {"--socket", socket, "resize", "{width: 1}"}, 2, std::nullopt, "not valid JSON"},
        {"params not an object", {"--socket", socket, "resize", "[1]"}, 2, std::nullopt, "must be a JSON object"},
        {"params override id", {"--socket", socket, "ping", R"({"id": 4})"}, 2, std::nullopt, "must not set"},
        {"no op", {"--socket", socket}, 2, std::nullopt, "missing OP"},
        {"unknown option", {"--verbose", "ping"}, 2, std::nullopt, "unknown option --verbose"},
        {"unknown option shows the usage", {"-v", "ping"}, 2, std::nullopt, "usage: kavo-ctl [--socket PATH] OP [JSON-PARAMS]"},
        {"too many arguments", {"--socket", socket, "ping", "{}", "x"}, 2, std::nullopt, "too many arguments"},
        {"nobody listening", {"--socket", (m_dir / "none.sock").string(), "ping"}, 2, std::nullopt, "cannot connect"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CtlRun run = ctl(row.args);
        EXPECT_EQ(run.exit_code, row.exit_code) << run.err;
        if (row.printed) {
            // With exceptions off, json::parse gives a discarded value for bad text, so
            // unparseable output fails the comparison instead of throwing.
            EXPECT_EQ(json::parse(run.out, nullptr, false), *row.printed) << run.out;
            if (*row.in_stderr)
                EXPECT_NE(run.err.find(row.in_stderr), std::string::npos) << run.err;
            else
                EXPECT_EQ(run.err, "");
        } else {
            // Without printed JSON nothing may reach stdout, and the reason is looked for in
            // stderr.
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find(row.in_stderr), std::string::npos) << run.err;
        }
    }
}

TEST_F(KavoCtl, HelpGoesToStdout)
{
    CtlRun run = ctl({"--help"});
    EXPECT_EQ(run.exit_code, 0);
    // --help prints the usage on stdout with exit 0, whereas usage errors go to stderr with exit
    // 2.
    EXPECT_NE(run.out.find("usage: kavo-ctl [--socket PATH] OP [JSON-PARAMS]"), std::string::npos);
    CtlRun version = ctl({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_TRUE(version.out.starts_with("kavo-ctl ")) << version.out;
    EXPECT_EQ(version.err, "");
}

TEST_F(KavoCtl, InputReachesTheHost)
{
    CtlRun run = ctl({"--socket", socket_path().string(), "input",
                   R"({"events": [{"type": "key", "key": "Escape"}, {"type": "wheel", "x": 1, "y": 2, "dy": 3}]})"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(json::parse(run.out, nullptr, false), (json{{"frame", 1}}));
    // inputs is shared with the host loop, so it is read under the host's mutex.
    std::lock_guard lock(m_host.mutex);
    ASSERT_EQ(m_host.inputs.size(), 1u);
    // Both events from one request arrive as a single batch, in order.
    ASSERT_EQ(m_host.inputs[0].size(), 2u);
    EXPECT_EQ(std::get<kavo_ui::KeyEvent>(m_host.inputs[0][0]).key, kavo_ui::Key::Escape);
    EXPECT_EQ(std::get<kavo_ui::WheelEvent>(m_host.inputs[0][1]).dy, 3);
}

TEST_F(KavoCtl, FindsTheSocketWithoutBeingTold)
{
    // From the environment variable.
    CtlRun by_variable = ctl({"ping"}, {{"KAVO_UI_AUTOMATION_SOCKET", socket_path().string()}});
    EXPECT_EQ(by_variable.exit_code, 0) << by_variable.err;

    // From the runtime folder: the server's folder is named "run", so make a runtime dir whose
    // kavo-ui folder is that one.
    fs::path runtime = m_dir / "xdg";
    fs::create_directory(runtime);
    // The kavo-ui folder under the runtime dir is a link to the server's "run" folder.
    fs::create_directory_symlink(socket_path().parent_path(), runtime / "kavo-ui");
    std::vector<std::pair<std::string, std::optional<std::string>>> env{
        {"KAVO_UI_AUTOMATION_SOCKET", ""}, {"XDG_RUNTIME_DIR", runtime.string()}};

    // A socket left behind by a dead process does not count.
    pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    leave_stale_socket(socket_path().parent_path() / ("old.app." + std::to_string(dead) + ".sock"));
    CtlRun found = ctl({"ping"}, env);
    EXPECT_EQ(found.exit_code, 0) << found.err;
    EXPECT_EQ(json::parse(found.out, nullptr, false), (json{{"app", "so.kavo.test"}, {"pid", ::getpid()}}));

    // A second live one makes the choice ambiguous.
    auto second = kavo_ui::automation::Server::start(socket_path().parent_path() / ("other.app." + std::to_string(::getppid()) + ".sock"));
    ASSERT_TRUE(second.has_value()) << second.error();
    CtlRun ambiguous = ctl({"ping"}, env);
    EXPECT_EQ(ambiguous.exit_code, 2);
    EXPECT_NE(ambiguous.err.find("--socket"), std::string::npos) << ambiguous.err;
    second->reset();

    // With the variable removed and the runtime dir pointing at a folder that was never created,
    // nothing can be found.
    CtlRun none = ctl({"ping"}, {{"KAVO_UI_AUTOMATION_SOCKET", std::nullopt}, {"XDG_RUNTIME_DIR", (m_dir / "empty").string()}});
    EXPECT_EQ(none.exit_code, 2);
    EXPECT_NE(none.err.find("no running application"), std::string::npos) << none.err;
}

}
}
