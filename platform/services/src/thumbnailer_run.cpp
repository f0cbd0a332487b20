#include "kavo_services/thumbnailers.hpp"

#include "kavo_services/fd_io.hpp"
#include "kavo_services/unique_fd.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kavo_services {

namespace {

// A private folder for one run, removed with everything in it when the run ends. The thumbnailer
// starts in it, so whatever it leaves beside its output goes too.
class RunFolder {
public:
    static std::expected<RunFolder, Error> make()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = (tmp && *tmp == '/' ? std::string(tmp) : std::string("/tmp")) + "/kavo-thumbnailer-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return std::unexpected(Error::from_errno(errno, "make a folder for the thumbnailer"));
        return RunFolder(pattern);
    }
    RunFolder(RunFolder&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    RunFolder& operator=(RunFolder&&) = delete;
    ~RunFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    explicit RunFolder(std::filesystem::path path) : m_path(std::move(path)) {}
    std::filesystem::path m_path;
};

// Only async-signal-safe calls: the parent has other threads, whose locks the child inherits held.
[[noreturn]] void exec_child(const char* program, char* const* argv, const char* folder, rlim_t memory)
{
    ::setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            ::signal(sig, SIG_DFL);
    const rlimit memory_limit {memory, memory};
    ::setrlimit(RLIMIT_AS, &memory_limit);
    const rlimit no_core {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // A network namespace of its own leaves the program only a loopback that is down. Without
    // the privilege for it directly, a user namespace may grant it; where neither is allowed the
    // program runs with the network it would have had anyway.
    if (::unshare(CLONE_NEWNET) != 0)
        (void)::unshare(CLONE_NEWUSER | CLONE_NEWNET);
    if (::chdir(folder) != 0)
        ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0)
        ::_exit(127);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::syscall(SYS_close_range, 3u, ~0u, 0u);
    ::execv(program, argv);
    ::_exit(127);
}

// Waits for the child until the deadline, then kills its whole group: every process the
// thumbnailer started ends with it, so nothing it left running outlives the run. The child is
// reaped only after that, so its id (and so its group's) cannot pass to another process first.
std::expected<int, Error> wait_for(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::milliseconds(1);
    bool timed_out = false;
    while (true) {
        siginfo_t info {};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno != EINTR)
            return std::unexpected(Error::from_errno(errno, "wait for the thumbnailer"));
        if (info.si_pid == pid)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            timed_out = true;
            break;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timed_out)
        return std::unexpected(Error::text_only("the thumbnailer took too long and was stopped"));
    return status;
}

std::expected<std::string, Error> read_output(const std::filesystem::path& output)
{
    UniqueFd fd(::open(output.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return std::unexpected(Error::text_only("the thumbnailer wrote no picture"));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::unexpected(Error::text_only("the thumbnailer's output is not a file"));
    auto bytes = read_at_most(fd.get(), k_max_thumbnailer_output_bytes);
    if (!bytes)
        return std::unexpected(Error::from_errno(bytes.error(), "read the thumbnailer's output"));
    if (bytes->size() > k_max_thumbnailer_output_bytes)
        return std::unexpected(Error::text_only("the thumbnailer's output is too large"));
    return std::move(*bytes);
}

}

std::expected<std::string, Error> run_thumbnailer(const Thumbnailer& thumbnailer, const std::filesystem::path& input,
                                                  std::string_view uri, int size, const ThumbnailerLimits& limits)
{
    if (thumbnailer.program.empty())
        return std::unexpected(Error::text_only("the thumbnailer's program is not installed"));
    const RunFolder folder = KAVO_TRY(RunFolder::make());
    const std::filesystem::path output = folder.path() / "thumbnail.png";
    const std::vector<std::string> args
        = expand_thumbnailer_command(thumbnailer.command, {input, std::string(uri), output, size});
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0)
        return std::unexpected(Error::from_errno(errno, "start the thumbnailer"));
    if (pid == 0)
        exec_child(thumbnailer.program.c_str(), argv.data(), folder.path().c_str(),
                   static_cast<rlim_t>(limits.memory_bytes));
    // Either side may set the group first; both do, so the kill below never misses it.
    ::setpgid(pid, pid);
    const int status = KAVO_TRY(wait_for(pid, limits.time));
    if (!WIFEXITED(status))
        return std::unexpected(Error::text_only("the thumbnailer ended by a signal"));
    if (WEXITSTATUS(status) != 0)
        return std::unexpected(Error::text_only("the thumbnailer failed with status " + std::to_string(WEXITSTATUS(status))));
    return read_output(output);
}

}
