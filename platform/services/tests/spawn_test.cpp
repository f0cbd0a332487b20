#include "kavo_services/spawn.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <pthread.h>
#include <thread>
#include <vector>

using kavo_services::spawn_detached;
using kavo_testing::TempTree;

namespace {

template <typename Done>
bool wait_until(Done done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<std::string> lines_of(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Ignores SIGPIPE and blocks SIGUSR1 in the calling thread for as long as it lives, as a
// program might for itself.
class CallerSignals {
public:
    CallerSignals()
    {
        m_pipe = ::signal(SIGPIPE, SIG_IGN);
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &usr1, &m_mask);
    }
    ~CallerSignals()
    {
        pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
        ::signal(SIGPIPE, m_pipe);
    }

private:
    sighandler_t m_pipe;
    sigset_t m_mask;
};

}

TEST(SpawnDetached, RunsInTheFolderWithItsArgumentsAndCleanSignalsAndIsReaped)
{
    TempTree tree;
    auto folder = tree.folder("work dir");
    const std::string script = "{ pwd; printf '%s\\n' \"$1\"; grep -E '^Sig(Blk|Ign):' /proc/self/status; echo $$; }"
                               " > report.partial && mv report.partial report";
    {
        CallerSignals signals;
        ASSERT_TRUE(spawn_detached("sh", {"-c", script, "sh", "one argument"}, folder));
    }
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(folder / "report"); }));

    auto lines = lines_of(folder / "report");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], folder.string());
    EXPECT_EQ(lines[1], "one argument");
    EXPECT_EQ(lines[2], "SigBlk:\t0000000000000000") << "nothing the caller blocked";
    // The C library keeps its own two real-time signals above 31 ignored; the standard ones are
    // what a program relies on.
    ASSERT_TRUE(lines[3].starts_with("SigIgn:\t"));
    EXPECT_EQ(std::stoull(lines[3].substr(8), nullptr, 16) & 0x7fffffffu, 0u) << "nothing the caller ignored: " << lines[3];
    pid_t pid = std::stoi(lines[4]);
    // A zombie still answers kill; only a reaped process is gone.
    EXPECT_TRUE(wait_until([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; })) << "the ended child is reaped";
}

TEST(SpawnDetached, AStartThatCannotHappenIsAnError)
{
    TempTree tree;
    struct Case {
        const char* name;
        std::filesystem::path program;
        std::optional<std::filesystem::path> folder;
        int errnum;
    } cases[] = {
        {"no such program on PATH", "kavo-no-such-program", std::nullopt, ENOENT},
        {"no such program file", tree.path("missing"), std::nullopt, ENOENT},
        {"no such working folder", "true", tree.path("missing"), ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto started = spawn_detached(c.program, {}, c.folder);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().errnum, c.errnum);
        EXPECT_FALSE(started.error().text.empty());
    }
}
