/*
 * Runs the daemon's serve command: it checks the folders, loads the record store from the saved
 * state and an optional seed, starts the store writer, transfer engine and the control,
 * received-file and share services, then mounts the workspace with FUSE and serves it until the
 * loop ends. Threads made before the mount are created while SIGTERM, SIGINT and SIGHUP are
 * blocked, and new threads inherit that mask. An announcer thread polls the mount and prints the
 * ready line once FUSE answers. The service objects live in serve's scope, so they outlive the
 * FUSE loop and are destroyed when serve returns.
 */
#include "services/serve.hpp"

#include "fs/workspace_fs.hpp"
#include "services/control_server.hpp"
#include "services/nearby_peer.hpp"
#include "services/received_service.hpp"
#include "services/share_service.hpp"
#include "services/transfer_engine.hpp"
#include "store/record_index_publisher.hpp"
#include "store/record_store.hpp"
#include "store/store_writer.hpp"

#include "kavo_services/error.hpp"
#include "kavo_services/unique_fd.hpp"
#include "kavo_services/utf8.hpp"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <sodium.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <thread>

namespace kavo_platformd {

namespace {

// The statfs f_type that announce_when_ready waits for.
constexpr long k_fuse_super_magic = 0x65735546;
// Upper bound on the worker threads that fuse_loop_mt may use.
constexpr unsigned k_max_fuse_threads = 32;

int fail(const std::string& text)
{
    std::cerr << "kavo-platformd: " << text << "\n";
    return 1;
}

std::string shown(const std::filesystem::path& path)
{
    return kavo_services::lossy_utf8(path);
}

// Threads started while this lives do not take the termination signals, so they reach the
// FUSE loop's thread, whose handlers end the loop.
class TerminationSignalsBlocked {
public:
    TerminationSignalsBlocked()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&set, signal);
        // The previous mask is saved so that the destructor restores exactly it rather than an
        // empty mask; the mask is per thread and is inherited by threads created while it is in
        // force.
        pthread_sigmask(SIG_BLOCK, &set, &m_previous);
    }
    ~TerminationSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }

private:
    sigset_t m_previous;
};

std::expected<nlohmann::json, std::string> read_json_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected(kavo_services::Error::from_errno(errno, "cannot read " + shown(path)).text);
    std::stringstream content;
    content << in.rdbuf();
    // With no callback and exceptions off, bad input yields a discarded value instead of throwing;
    // it is checked next.
    nlohmann::json value = nlohmann::json::parse(content.str(), nullptr, false);
    if (value.is_discarded())
        return std::unexpected(shown(path) + " is not valid JSON");
    return value;
}

std::expected<void, std::string> load_store(RecordStore& store, const ServeOptions& options)
{
    // The state of an earlier run comes first, so that a seed given now wins over it.
    std::filesystem::path store_file = options.runtime / "store.json";
    if (std::filesystem::exists(store_file)) {
        auto document = KAVO_TRY(read_json_file(store_file));
        if (auto loaded = store.apply_seed(document, MissingItems::Skip); !loaded)
            return std::unexpected(shown(store_file) + ": " + loaded.error());
    }
    if (options.seed) {
        auto document = KAVO_TRY(read_json_file(*options.seed));
        if (auto seeded = store.apply_seed(document, MissingItems::Create); !seeded)
            return std::unexpected(shown(*options.seed) + ": " + seeded.error());
        // An optional "record_index" object in the seed configures the index publisher; a seed
        // without that key leaves it as it is.
        if (auto index = document.find("record_index"); index != document.end())
            if (auto configured = store.record_index()->configure(*index); !configured)
                return std::unexpected(shown(*options.seed) + ": " + configured.error());
    }
    store.adopt_backing_tree();
    return {};
}

std::expected<void, std::string> prepare_folders(const ServeOptions& options)
{
    for (const auto* folder : {&options.backing, &options.mount}) {
        if (!std::filesystem::is_directory(*folder))
            return std::unexpected(shown(*folder) + " is not a folder");
    }
    std::error_code ec;
    // create_directories also succeeds when the folder exists, and chmod then sets 0700 on it in
    // either case, keeping the runtime folder to its owner.
    std::filesystem::create_directories(options.runtime, ec);
    if (ec || ::chmod(options.runtime.c_str(), 0700) != 0)
        return std::unexpected("cannot prepare the runtime folder " + shown(options.runtime));
    return {};
}

// Prints the ready line once the mount answers: statfs on the mount point goes through the
// FUSE loop, so it returns the FUSE magic only when the loop serves requests.
void announce_when_ready(const std::filesystem::path& mount, std::stop_token stop)
{
    while (!stop.stop_requested()) {
        struct statfs st{};
        // Before the mount is in place, statfs reports the type of the underlying file system, so
        // this loop keeps polling every 10 ms until the FUSE type appears or a stop is requested.
        if (::statfs(mount.c_str(), &st) == 0 && st.f_type == k_fuse_super_magic) {
            std::cout << "ready " << mount.native() << "\n" << std::flush;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<std::string> fuse_arguments()
{
    // auto_unmount: a daemon that is killed (its test crashed or timed out) leaves no mount behind;
    // fusermount3 takes it away when the daemon's connection closes.
    std::string options = "attr_timeout=0,entry_timeout=0,negative_timeout=0,default_permissions,"
                          "fsname=kavo-platformd,subtype=kavo-workspace,auto_unmount";
    // Mounted by root, the workspace is still for everyone's use (tests drop privileges to
    // check permissions); the kernel checks the mode bits itself.
    if (::geteuid() == 0)
        options += ",allow_other";
    return {"kavo-platformd", "-o", options};
}

int run_mounted(RecordStore& store, int backing_fd, const ServeOptions& options)
{
    WorkspaceFs workspace(store, options.backing, backing_fd);
    std::vector<std::string> arguments = fuse_arguments();
    std::vector<char*> argv;
    // argv points into the strings of arguments, which must stay alive while libfuse reads them.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    fuse_args args = FUSE_ARGS_INIT(int(argv.size()), argv.data());
    fuse* f = fuse_new(&args, &WorkspaceFs::operations(), sizeof(fuse_operations), &workspace);
    fuse_opt_free_args(&args);
    if (!f)
        return fail("cannot set up the FUSE file system");
    if (fuse_mount(f, options.mount.c_str()) != 0) {
        fuse_destroy(f);
        return fail("cannot mount on " + shown(options.mount));
    }
    fuse_session* session = fuse_get_session(f);
    // Installed before the loop so that a termination signal ends it; removed again once the loop
    // returns.
    fuse_set_signal_handlers(session);
    int rc = 0;
    {
        // Declared in the outer block so the thread lives across fuse_loop_mt, but created in the
        // inner block so it inherits the blocked mask. When the outer block closes, the jthread
        // destructor requests a stop and joins, so an announcer still polling after an early end
        // of the loop exits before the unmount.
        std::jthread announcer;
        {
            TerminationSignalsBlocked blocked;
            announcer = std::jthread([&](std::stop_token stop) { announce_when_ready(options.mount, stop); });
        }
        fuse_loop_config* config = fuse_loop_cfg_create();
        fuse_loop_cfg_set_max_threads(config, k_max_fuse_threads);
        // Positive: the signal that ended the loop, the normal way to stop.
        rc = fuse_loop_mt(f, config);
        fuse_loop_cfg_destroy(config);
    }
    fuse_remove_signal_handlers(session);
    // Unmounted and destroyed only after the loop and the announcer are gone; workspace was
    // declared before f, so it is still alive here.
    fuse_unmount(f);
    fuse_destroy(f);
    return rc < 0 ? fail("the FUSE loop failed") : 0;
}

}

int serve(const ServeOptions& options)
{
    // The kernel applies the caller's umask before a create reaches us; ours would apply twice.
    ::umask(0);
    if (auto prepared = prepare_folders(options); !prepared)
        return fail(prepared.error());
    if (sodium_init() < 0)
        return fail("libsodium cannot be initialised");
    // O_DIRECTORY makes the open fail on anything but a folder, and O_CLOEXEC keeps the descriptor
    // out of child processes; the descriptor is held for the store and the file system for the
    // whole run.
    kavo_services::UniqueFd backing_fd(::open(options.backing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!backing_fd)
        return fail(kavo_services::Error::from_errno(errno, "cannot open " + shown(options.backing)).text);

    RecordStore store(options.backing, backing_fd.get());
    RecordIndexPublisher record_index(store);
    // The store keeps a pointer to the local publisher, which stays alive until serve returns.
    store.attach_record_index(&record_index);
    if (auto loaded = load_store(store, options); !loaded)
        return fail(loaded.error());

    // Declared outside the block so that the objects outlive it, but constructed inside it so that
    // any threads they start inherit the blocked termination signals.
    std::optional<StoreWriter> writer;
    std::optional<TransferEngine> transfers;
    std::expected<std::unique_ptr<ControlServer>, std::string> control;
    std::expected<std::unique_ptr<ReceivedService>, std::string> received;
    std::expected<std::unique_ptr<ShareService>, std::string> share;
    {
        TerminationSignalsBlocked blocked;
        writer.emplace(store, options.runtime / "store.json");
        transfers.emplace(store);
        control = ControlServer::start(store, options.runtime / "control.sock", options.mount.native());
        received = ReceivedService::start(store, options.runtime / "received.sock", options.mount);
        share = ShareService::start(store, std::filesystem::absolute(options.runtime / "share.sock"));
    }
    // Checked only after the block has restored the mask; on any failure serve returns 1, and the
    // objects already started are destroyed on the way out.
    if (!control)
        return fail(control.error());
    if (!received)
        return fail(received.error());
    if (!share)
        return fail(share.error());
    int rc = run_mounted(store, backing_fd.get(), options);
    // Called after the loop returns, whatever its result.
    stop_nearby_peer();
    return rc;
}

}
