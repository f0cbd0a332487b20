/*
 * Checks the launch subcommand, which runs a command with the daemon's file service passed to it
 * as socket-activation state. The first test runs a shell under a live daemon and reads back its
 * environment and descriptor 3. The second test runs a table of argument lists against an empty
 * runtime folder and checks each exit status.
 */
#include "kavo_testing/child_process.hpp"
#include "kavo_testing/platformd_fixture.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <sstream>

using kavo_testing::platformd_program;
using kavo_testing::run_program;

TEST(PlatformLaunch, HandsTheReceivedFileServiceOverAsKavoFs)
{
    auto daemon = kavo_testing::PlatformDaemon::start();
    ASSERT_TRUE(daemon) << daemon.error();
    auto result = run_program({platformd_program(), "launch", "--runtime", (*daemon)->runtime(), "--", "sh", "-c",
                               "echo $LISTEN_PID $$ $LISTEN_FDS $LISTEN_FDNAMES; readlink /proc/$$/fd/3"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::istringstream out(result.out);
    std::string listen_pid, pid, count, names, fd3;
    out >> listen_pid >> pid >> count >> names >> fd3;
    // LISTEN_PID equal to `$$` shows the launcher replaced itself with the command rather than
    // running it as a child.
    EXPECT_EQ(listen_pid, pid) << "the program keeps the launcher's pid";
    EXPECT_EQ(count, "1");
    EXPECT_EQ(names, "kavo-fs");
    EXPECT_TRUE(fd3.starts_with("socket:")) << fd3;
}

// Exit status 1 means no service was found under the runtime folder; status 2 means the arguments
// were malformed: no command after `--`, no `--runtime`, or no `--`.
TEST(PlatformLaunch, FailsWithoutAServiceOrACommand)
{
    kavo_testing::TempTree nowhere;
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"launch", "--runtime", nowhere.path().string(), "--", "true"}, 1},
        {{"launch", "--runtime", nowhere.path().string(), "--"}, 2},
        {{"launch", "--", "true"}, 2},
        {{"launch", "--runtime", nowhere.path().string(), "true"}, 2},
    };
    for (auto& c : cases) {
        // Each case lists only the arguments, so the program path is put in front before running
        // it; `args.back()` then names the case in a failure message.
        c.args.insert(c.args.begin(), platformd_program());
        auto result = run_program(c.args);
        EXPECT_EQ(result.status, c.status) << c.args.back() << ": " << result.err;
    }
}
