#include "kavo_services/spawn.hpp"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

extern char** environ;

namespace kavo_services {

namespace {

// The attributes and file actions of one start, released on every path.
class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawnattr_init(&m_attributes);
        posix_spawn_file_actions_init(&m_actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attributes);
    }

    // A child must not inherit what the caller blocked or ignored for itself: a shell started
    // with SIGPIPE ignored would keep writing into closed pipes.
    int reset_signals()
    {
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        if (int rc = posix_spawnattr_setsigmask(&m_attributes, &none); rc != 0)
            return rc;
        if (int rc = posix_spawnattr_setsigdefault(&m_attributes, &all); rc != 0)
            return rc;
        return posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    int change_folder(const std::filesystem::path& folder)
    {
        return posix_spawn_file_actions_addchdir_np(&m_actions, folder.c_str());
    }

    const posix_spawnattr_t* attributes() const { return &m_attributes; }
    const posix_spawn_file_actions_t* actions() const { return &m_actions; }

private:
    posix_spawnattr_t m_attributes;
    posix_spawn_file_actions_t m_actions;
};

void reap_later(pid_t pid)
{
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error& e) {
        // Without a thread the child stays a zombie until this process ends; it runs all the same.
        spdlog::warn("spawn: no thread to reap process {}: {}", pid, e.what());
    }
}

}

std::expected<void, Error> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                                          const std::optional<std::filesystem::path>& working_dir)
{
    SpawnSetup setup;
    if (int rc = setup.reset_signals(); rc != 0)
        return std::unexpected(Error::from_errno(rc));
    if (working_dir) {
        if (int rc = setup.change_folder(*working_dir); rc != 0)
            return std::unexpected(Error::from_errno(rc));
    }
    std::string name = program.native();
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(name.data());
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // posix_spawnp searches PATH only for a name without a slash, as a shell does.
    pid_t pid = 0;
    if (int rc = ::posix_spawnp(&pid, name.c_str(), setup.actions(), setup.attributes(), argv.data(), environ); rc != 0)
        return std::unexpected(Error::from_errno(rc));
    reap_later(pid);
    return {};
}

}
