#include "kavo_services/portal.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using kavo_services::portal::NamedDescriptors;

TEST(Portal, ReadsTheDescriptorsHandedToThisProcessOnly)
{
    using Named = std::vector<std::pair<std::string, int>>;
    struct Case {
        const char* name;
        const char* pid;
        const char* fds;
        const char* names;
        Named expected;
    } cases[] = {
        {"one named descriptor", "42", "1", "kavo-fs", {{"kavo-fs", 3}}},
        {"several, in order", "42", "3", "a:kavo-fs:fs", {{"a", 3}, {"kavo-fs", 4}, {"fs", 5}}},
        {"no names", "42", "2", nullptr, {{"unknown", 3}, {"unknown", 4}}},
        {"names that do not match the count", "42", "2", "kavo-fs", {{"unknown", 3}, {"unknown", 4}}},
        {"another process's hand-over", "41", "1", "kavo-fs", {}},
        {"no pid", nullptr, "1", "kavo-fs", {}},
        {"a pid that is no number", "42x", "1", "kavo-fs", {}},
        {"no descriptors", "42", "0", "", {}},
        {"a negative count", "42", "-1", "kavo-fs", {}},
        {"a count that overflows", "42", "2147483647", "kavo-fs", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NamedDescriptors::from_values(c.pid, c.fds, c.names, 42).all(), c.expected);
    }
    auto handed = NamedDescriptors::from_values("42", "2", "fs:kavo-fs", 42);
    EXPECT_EQ(handed.find("kavo-fs"), 4);
    EXPECT_EQ(handed.find("fs"), 3);
    EXPECT_EQ(handed.find("other"), std::nullopt);
}

// The hand-over as a child process receives it: the descriptor found by its name is marked
// close-on-exec and non-blocking, as the exchanges over it need it.
TEST(Portal, HandedDescriptorsAreCloseOnExecAndNonBlocking)
{
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0 || ::dup2(pair[0], 3) != 3)
            ::_exit(10);
        ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
        ::setenv("LISTEN_FDS", "1", 1);
        ::setenv("LISTEN_FDNAMES", "kavo-fs", 1);
        if (kavo_services::portal::service_fd("kavo-fs") != 3)
            ::_exit(11);
        if (!(::fcntl(3, F_GETFD) & FD_CLOEXEC))
            ::_exit(12);
        if (!(::fcntl(3, F_GETFL) & O_NONBLOCK))
            ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
