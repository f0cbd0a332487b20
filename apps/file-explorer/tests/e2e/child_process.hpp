#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

// Child processes of the end-to-end tests: tools run to their end, and programs that live for
// the length of a test, each with the test's own environment.
namespace files::e2e {

using namespace std::chrono_literals;

// Environment changes by name; each replaces the parent's value of that name.
using EnvChanges = std::vector<std::pair<std::string, std::string>>;

// Strings kept together with the NULL-terminated array of pointers to them that exec wants.
class CStringArray {
public:
    explicit CStringArray(std::vector<std::string> strings) : m_strings(std::move(strings))
    {
        for (auto& s : m_strings)
            m_pointers.push_back(s.data());
        m_pointers.push_back(nullptr);
    }
    char** get() { return m_pointers.data(); }

private:
    std::vector<std::string> m_strings;
    std::vector<char*> m_pointers;
};

// The parent's environment with the changes applied.
inline std::vector<std::string> changed_environment(const EnvChanges& changes)
{
    std::vector<std::string> out;
    for (const auto& [name, value] : changes)
        out.push_back(name + "=" + value);
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        bool replaced = false;
        for (const auto& change : changes)
            replaced = replaced || (entry.starts_with(change.first) && entry.size() > change.first.size()
                                    && entry[change.first.size()] == '=');
        if (!replaced)
            out.emplace_back(entry);
    }
    return out;
}

// A NULL-terminated environment block: the parent's environment with the changes applied.
class EnvBlock : public CStringArray {
public:
    explicit EnvBlock(const EnvChanges& changes) : CStringArray(changed_environment(changes)) {}
};

using ArgBlock = CStringArray;

// The program a test runs: the one named by an environment variable, else the one this build made.
inline std::string program_path(const char* variable, const char* built)
{
    const char* v = std::getenv(variable);
    return v && *v ? v : built;
}

// How a child ended, for failure messages.
inline std::string describe_status(int status)
{
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    return "ended with wait status " + std::to_string(status);
}

struct Finished {
    // The wait status, or -1 when the program could not be started.
    int status = -1;
    std::string out;
    bool succeeded() const { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

// Runs a program found on PATH to its end and captures its standard output. A program that
// outlives `limit` is killed, so a hung tool fails its test instead of stalling the run.
inline Finished run_to_end(const std::vector<std::string>& argv, const EnvChanges& env, std::chrono::milliseconds limit = 20s)
{
    Finished result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    EnvBlock envp(env);
    ArgBlock args(argv);
    pid_t pid = 0;
    int spawned = ::posix_spawnp(&pid, args.get()[0], &actions, nullptr, args.get(), envp.get());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return result;
    }
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left <= 0ms || ::poll(&p, 1, int(left.count())) <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        result.out.append(buffer, size_t(n));
    }
    ::close(fds[0]);
    ::waitpid(pid, &result.status, 0);
    return result;
}

// A program that runs beside the test, its standard output and error going to `log` (or
// nowhere). The destructor kills it if it still runs; `terminate` asks it to end first.
class Child {
public:
    // Starts the program; `keep_fd` is a descriptor the child inherits under the same number.
    static std::optional<Child> start(const std::vector<std::string>& argv, const EnvChanges& env,
                                      const std::filesystem::path& log = "/dev/null", int keep_fd = -1)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        int flags = keep_fd >= 0 ? ::fcntl(keep_fd, F_GETFD) : 0;
        if (keep_fd >= 0)
            ::fcntl(keep_fd, F_SETFD, flags & ~FD_CLOEXEC);
        EnvBlock envp(env);
        ArgBlock args(argv);
        pid_t pid = 0;
        int spawned = ::posix_spawnp(&pid, args.get()[0], &actions, nullptr, args.get(), envp.get());
        if (keep_fd >= 0)
            ::fcntl(keep_fd, F_SETFD, flags);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return std::nullopt;
        return Child(pid);
    }

    Child(Child&& other) noexcept : m_pid(std::exchange(other.m_pid, -1)), m_status(other.m_status) { }
    Child& operator=(Child&&) = delete;
    ~Child()
    {
        if (m_pid > 0 && running()) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    pid_t pid() const { return m_pid; }

    bool running()
    {
        if (m_status)
            return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
            return true;
        m_status = status;
        return false;
    }

    // The wait status once the child has ended.
    std::optional<int> status()
    {
        running();
        return m_status;
    }

    // Waits up to `limit` for the child to end by itself; whether it did.
    bool wait_exit(std::chrono::milliseconds limit)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (running()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    // SIGTERM, then SIGKILL when the child has not ended within `limit`.
    void terminate(std::chrono::milliseconds limit = 5s)
    {
        if (!running())
            return;
        ::kill(m_pid, SIGTERM);
        if (!wait_exit(limit)) {
            ::kill(m_pid, SIGKILL);
            wait_exit(5s);
        }
    }

private:
    explicit Child(pid_t pid) : m_pid(pid) { }

    pid_t m_pid = -1;
    std::optional<int> m_status;
};

}
