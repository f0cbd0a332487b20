/*
 * Drives a running platform daemon through its mount and checks what it publishes as `user.kavo.*`
 * extended attributes. Each test seeds the daemon with JSON records and settings, then acts on the
 * mounted files with ordinary file and xattr calls. The daemon's answers are read back as parsed
 * JSON projections. Some tests also steer transfers through the daemon's control socket. The
 * projections are checked to be read-only and within size bounds. Writing the control attributes
 * pins files, evicts local copies and retries failed transfers. The last two tests kill the daemon
 * outright and check that its mount and root folder do not outlive it.
 */
#include "kavo_testing/platformd_fixture.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sstream>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A value of an extended attribute, or the errno of reading it.
std::expected<std::string, int> xattr(const fs::path& path, const std::string& name)
{
    // A 64 KiB buffer bounds every value read here; `getxattr` fails with ERANGE for anything
    // longer.
    std::string value(65536, '\0');
    ssize_t n = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (n < 0)
        return std::unexpected(errno);
    value.resize(size_t(n));
    return value;
}

// The errno of reading the attribute, 0 when it can be read.
int xattr_error(const fs::path& path, const std::string& name)
{
    auto value = xattr(path, name);
    return value ? 0 : value.error();
}

// 0 or the errno of writing the value.
int set_xattr(const fs::path& path, const std::string& name, std::string_view value)
{
    return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

// `listxattr` fills the buffer with names, each followed by a NUL. The loop advances past each
// name and its terminator. A failed call returns a negative count and yields an empty list.
std::vector<std::string> xattr_names(const fs::path& path)
{
    std::string list(65536, '\0');
    ssize_t n = ::listxattr(path.c_str(), list.data(), list.size());
    std::vector<std::string> names;
    for (size_t start = 0; n > 0 && start < size_t(n); start += names.back().size() + 1)
        names.emplace_back(list.data() + start);
    return names;
}

// The projection parsed, or null when it is absent or no JSON.
json projection(const fs::path& path, const std::string& name)
{
    auto value = xattr(path, name);
    // Parsing with exceptions off means malformed text does not throw; an unreadable attribute
    // gives a default json.
    return value ? json::parse(*value, nullptr, false) : json();
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(const fs::path& path, std::string_view content)
{
    // The temporary stream is closed at the end of this statement, so the bytes reach the mount
    // before the caller's next read.
    std::ofstream(path, std::ios::binary) << content;
}

// An open for reading: 0, or its errno.
int open_error(const fs::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

// Polls every 10 ms and returns true as soon as the predicate holds. It returns false once the
// deadline has passed while the predicate is still false.
template<typename Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit = 10s)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The state string of the availability projection's residency object, or an empty string when that
// object has no state.
std::string residency_of(const fs::path& path)
{
    return projection(path, "user.kavo.availability")["residency"].value("state", "");
}

std::string version_id(int n)
{
    char id[37];
    // 36 characters plus the terminator fit the 37-byte buffer. The last twelve digits are n
    // zero-padded, so n = 7 ends in `000000000007`.
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
    return id;
}

class WorkspaceTest : public testing::Test {
protected:
    // The seed is passed to the daemon as is; the default null seed starts one with no records.
    void start(const json& seed = nullptr)
    {
        auto started = kavo_testing::PlatformDaemon::start(seed);
        ASSERT_TRUE(started) << started.error();
        daemon = std::move(*started);
    }
    fs::path at(const fs::path& relative) const { return daemon->at(relative); }

    // Owned by the fixture, so the daemon lives until the test object is destroyed.
    std::unique_ptr<kavo_testing::PlatformDaemon> daemon;
};

TEST_F(WorkspaceTest, ContentPassesThroughAndEveryProjectionIsValidAndBounded)
{
    // Thirteen versions in a chain, the last two in an open conflict: more than a history
    // projection may show.
    json versions = json::array();
    for (int i = 1; i <= 13; ++i) {
        json version{{"id", version_id(i)}, {"person", "Ada"}, {"device", "Laptop"}, {"provenance", "Edit"}};
        // Only the first version is a root; each later one names its predecessor, giving one
        // linear chain before the conflict.
        version["parents"] = i == 1 ? json::array() : json::array({version_id(i - 1)});
        versions.push_back(version);
    }
    start({{"records",
            {{{"path", "photos/beach.jpg"},
              {"content", "jpeg bytes"},
              {"media", {{"image_width", 4000}, {"image_height", 3000}, {"codec", "jpeg"}}},
              {"thumb_hex", "89504e47"},
              {"grants",
               {{{"subject", {{"kind", "person"}, {"person", std::string(64, 'a')}}}, {"permission", "Edit"}},
                {{"subject", {{"kind", "bearer_link"}}}, {"max_redemptions", 1}, {"redemptions", 1}}}},
              {"versions", versions},
              {"conflicts", {{{"versions", {version_id(12), version_id(13)}}}}}}}}});

    fs::path photo = at("photos/beach.jpg");
    EXPECT_EQ(read_file(photo), "jpeg bytes");
    // The hash is read before and after the write to show the daemon recomputes it from the new
    // bytes.
    auto hash_before = xattr(photo, "user.kavo.content-hash");
    write_file(photo, "new jpeg bytes");
    EXPECT_EQ(read_file(photo), "new jpeg bytes");
    // The write through the mount lands in the backing folder under the same relative path.
    EXPECT_EQ(read_file(daemon->backing() / "photos/beach.jpg"), "new jpeg bytes");
    auto hash_after = xattr(photo, "user.kavo.content-hash");
    ASSERT_TRUE(hash_before && hash_after);
    EXPECT_EQ(hash_after->size(), 32u);
    EXPECT_NE(*hash_before, *hash_after);

    EXPECT_EQ(xattr(photo, "user.kavo.record-id").value_or("").size(), 16u);
    EXPECT_EQ(xattr(photo, "user.kavo.sync"), "local");
    // The seeded thumbnail is given in hex and published as the raw bytes those hex pairs spell.
    EXPECT_EQ(xattr(photo, "user.kavo.thumb"), std::string("\x89PNG"));

    struct Bounded {
        const char* name;
        size_t bound;
    };
    // Availability and metadata must fit 2048 bytes, share and history 16384; each must be a JSON
    // object carrying `schema_version` 1.
    for (auto [name, bound] : {Bounded{"user.kavo.availability", 2048}, Bounded{"user.kavo.metadata", 2048},
                               Bounded{"user.kavo.share", 16384}, Bounded{"user.kavo.history", 16384}}) {
        SCOPED_TRACE(name);
        auto raw = xattr(photo, name);
        ASSERT_TRUE(raw) << raw.error();
        EXPECT_LE(raw->size(), bound);
        json value = json::parse(*raw, nullptr, false);
        ASSERT_TRUE(value.is_object()) << *raw;
        EXPECT_EQ(value["schema_version"], 1);
    }
    json metadata = projection(photo, "user.kavo.metadata");
    EXPECT_EQ(metadata["properties"]["image_width"], 4000);
    EXPECT_EQ(metadata["properties"]["schema_version"], 1);
    json share = projection(photo, "user.kavo.share");
    ASSERT_EQ(share["grants"].size(), 2u);
    EXPECT_EQ(share["grants"][0]["status"], "active");
    // The bearer-link grant has used its one allowed redemption, so it reports as exhausted while
    // the person grant stays active.
    EXPECT_EQ(share["grants"][1]["status"], "exhausted");

    // The write made a fourteenth version; twelve are shown, the newest, each well-formed.
    json history = projection(photo, "user.kavo.history");
    std::string record_id = history["record_id"];
    // 13 seeded versions plus the one made by the write above give 14, and only 12 fit the
    // projection. Its last entry is the newest, the Edit from the write.
    EXPECT_EQ(history["total_versions"], 14);
    EXPECT_EQ(history["versions_truncated"], true);
    ASSERT_EQ(history["versions"].size(), 12u);
    EXPECT_EQ(history["versions"].back()["provenance"]["kind"], "Edit");
    EXPECT_LE(history["heads"].size(), 8u);
    for (const json& version : history["versions"]) {
        EXPECT_EQ(version["record_id"], record_id);
        EXPECT_LE(version["parents"].size(), 8u);
        for (const json& parent : version["parents"])
            EXPECT_NE(parent, version["id"]);
    }
    // The seeded conflict between versions 12 and 13 is still shown and still open, tied to the
    // same record.
    ASSERT_EQ(history["conflicts"].size(), 1u);
    EXPECT_EQ(history["conflicts"][0]["status"], "Open");
    EXPECT_EQ(history["conflicts"][0]["record_id"], record_id);

    // A file put straight into the backing folder is a workspace item with a record too, and a
    // folder publishes no file-only projection.
    write_file(daemon->backing() / "photos/later.txt", "later");
    // The file never went through the mount yet gets an availability projection, and its byte
    // count 5 is the length of "later".
    EXPECT_EQ(projection(at("photos/later.txt"), "user.kavo.availability")["residency"]["bytes"], 5);
    auto folder_names = xattr_names(at("photos"));
    // A folder lists a record-id but no content hash, and reading its sync state fails with
    // ENODATA.
    EXPECT_NE(std::find(folder_names.begin(), folder_names.end(), "user.kavo.record-id"), folder_names.end());
    EXPECT_EQ(std::find(folder_names.begin(), folder_names.end(), "user.kavo.content-hash"), folder_names.end());
    EXPECT_EQ(xattr_error(at("photos"), "user.kavo.sync"), ENODATA);
}

TEST_F(WorkspaceTest, ProjectionsAreReadOnlyUnknownNamesAreAbsentAndOtherAttributesPassThrough)
{
    start();
    fs::path file = at("notes.txt");
    write_file(file, "notes");
    // Every projection name refuses both set and remove with EPERM.
    for (const char* name : {"user.kavo.record-id", "user.kavo.content-hash", "user.kavo.sync", "user.kavo.availability",
                             "user.kavo.metadata", "user.kavo.share", "user.kavo.history", "user.kavo.thumb"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(set_xattr(file, name, "{}"), EPERM);
        // `errno` is read straight after the failed `removexattr`, before any other call can
        // overwrite it.
        EXPECT_NE(::removexattr(file.c_str(), name), 0);
        EXPECT_EQ(errno, EPERM);
    }
    // Names the daemon does not publish read as ENODATA. These include the write-only pin control
    // and metadata, which a plain file written through the mount does not have.
    for (const char* name : {"user.kavo.no-such-thing", "user.kavo.pin", "user.kavo.metadata", "user.jux.no-such-thing"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(xattr_error(file, name), ENODATA);
    }
    // Attributes outside the projected names are stored on the backing file and listed next to the
    // projections.
    EXPECT_EQ(set_xattr(file, "user.comment", "mine"), 0);
    EXPECT_EQ(xattr(file, "user.comment"), "mine");
    EXPECT_EQ(xattr(daemon->backing() / "notes.txt", "user.comment"), "mine");
    auto names = xattr_names(file);
    EXPECT_NE(std::find(names.begin(), names.end(), "user.comment"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "user.kavo.availability"), names.end());
}

TEST_F(WorkspaceTest, ControlValuesOtherThanTheExactWordsAreInvalid)
{
    start();
    fs::path file = at("doc.txt");
    write_file(file, "doc");
    struct Case {
        const char* name;
        std::string_view value;
    };
    // Each value differs from an accepted word by case, a trailing newline or space, emptiness, or
    // an embedded NUL. The explicit length 6 keeps the NUL in the value.
    for (auto [name, value] : {Case{"user.kavo.pin", "Pinned"}, Case{"user.kavo.pin", "pinned\n"},
                               Case{"user.kavo.pin", ""}, Case{"user.kavo.availability-control", "evict "},
                               Case{"user.kavo.availability-control", "junk"},
                               Case{"user.kavo.availability-control", std::string_view("evict\0", 6)}}) {
        SCOPED_TRACE(std::string(name) + " = \"" + std::string(value) + "\"");
        EXPECT_EQ(set_xattr(file, name, value), EINVAL);
    }
    // The rejected writes leave the policy and residency at their defaults.
    EXPECT_EQ(projection(file, "user.kavo.availability")["policy"], "automatic");
    EXPECT_EQ(residency_of(file), "resident");
}

TEST_F(WorkspaceTest, APinnedFolderPinsWhatIsInsideIt)
{
    start({{"records", {{{"path", "trip/day1/map.pdf"}, {"content", "map"}}}}});
    ASSERT_EQ(set_xattr(at("trip"), "user.kavo.pin", "pinned"), 0);

    // The folder's own pin reports as not inherited, while its subfolder and file report the same
    // policy as inherited.
    json folder = projection(at("trip"), "user.kavo.availability");
    EXPECT_EQ(folder["policy"], "pinned");
    EXPECT_EQ(folder["policy_inherited"], false);
    for (const char* child : {"trip/day1", "trip/day1/map.pdf"}) {
        SCOPED_TRACE(child);
        json availability = projection(at(child), "user.kavo.availability");
        EXPECT_EQ(availability["policy"], "pinned");
        EXPECT_EQ(availability["policy_inherited"], true);
    }
    // Content pinned from above stays local.
    EXPECT_EQ(set_xattr(at("trip/day1/map.pdf"), "user.kavo.availability-control", "evict-destructive"), EPERM);

    // Setting the folder back to automatic ends the inheritance for everything below it.
    ASSERT_EQ(set_xattr(at("trip"), "user.kavo.pin", "automatic"), 0);
    json child = projection(at("trip/day1/map.pdf"), "user.kavo.availability");
    EXPECT_EQ(child["policy"], "automatic");
    EXPECT_EQ(child["policy_inherited"], false);
}

TEST_F(WorkspaceTest, EvictionNeedsADurableReplicaUnlessItIsDestructive)
{
    struct Case {
        const char* file;
        json replicas;
        const char* request;
        int error;
        const char* residency;
    };
    // Unknown replicas and zero durable replicas refuse a plain evict with EBUSY. One durable
    // replica lets it through. A destructive evict succeeds without any replica.
    const Case cases[] = {
        {"unknown.txt", "unknown", "evict", EBUSY, "resident"},
        {"none-durable.txt", {{"durable", 0}, {"reachable", 2}}, "evict", EBUSY, "resident"},
        {"durable.txt", {{"durable", 1}, {"reachable", 1}}, "evict", 0, "not_resident"},
        {"destructive.txt", "unknown", "evict-destructive", 0, "not_resident"},
    };
    json records = json::array();
    for (const Case& c : cases)
        records.push_back({{"path", c.file}, {"content", "content"}, {"replicas", c.replicas}});
    start({{"records", records}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(set_xattr(at(c.file), "user.kavo.availability-control", c.request), c.error);
        EXPECT_EQ(residency_of(at(c.file)), c.residency);
        // Sync reads "projected" once the local copy is gone and "local" while it stays.
        EXPECT_EQ(xattr(at(c.file), "user.kavo.sync"), c.error == 0 ? "projected" : "local");
    }
    // Eviction drops the local copy only: the workspace still lists the file at its size.
    EXPECT_EQ(fs::file_size(at("durable.txt")), 7u);
}

TEST_F(WorkspaceTest, ReadingAnEvictedFileDownloadsItFirst)
{
    std::string content(3000, 'x');
    // 3000 bytes at 6000 bytes per second take about half a second to download. That gives the
    // poll below time to see the transfer in progress.
    start({{"settings", {{"download_bytes_per_second", 6000}}},
           {"records", {{{"path", "big.bin"}, {"content", content}, {"residency", "not_resident"}}}}});
    fs::path file = at("big.bin");
    EXPECT_EQ(xattr(file, "user.kavo.sync"), "projected");

    // The read runs on another thread because it blocks until the download finishes. Meanwhile
    // this thread watches the projections.
    auto read = std::async(std::launch::async, [&] { return read_file(file); });
    bool saw_downloading = eventually([&] {
        json transfer = projection(file, "user.kavo.availability").value("transfer", json::object());
        // Both the transfer phase and the sync attribute must show downloading at the same moment.
        return transfer.value("phase", "") == "downloading"
            && xattr(file, "user.kavo.sync") == "downloading";
    });
    EXPECT_TRUE(saw_downloading);
    EXPECT_EQ(read.get(), content);
    EXPECT_EQ(residency_of(file), "resident");
    EXPECT_EQ(xattr(file, "user.kavo.sync"), "local");
}

TEST_F(WorkspaceTest, AFailedTransferStaysFailedUntilRetried)
{
    // At 1000 bytes per second the 5000-byte file cannot finish downloading before the control
    // socket fails it.
    start({{"settings", {{"download_bytes_per_second", 1000}}},
           {"records",
            {{{"path", "seeded.txt"},
              {"content", "seeded"},
              {"residency", "not_resident"},
              {"transfer", {{"phase", "idle"}, {"last_error", "server unreachable"}}}},
             {{"path", "scripted.txt"}, {"content", std::string(5000, 's')}, {"residency", "not_resident"}}}}});

    // A transfer the control socket fails mid-way ends up like a seeded failure.
    daemon->ctl_result({{"op", "start_transfer"}, {"path", "scripted.txt"}});
    daemon->ctl_result({{"op", "fail_transfer"}, {"path", "scripted.txt"}, {"error", "disk full"}});
    // Raising the speed afterwards lets the retries below complete quickly.
    daemon->ctl_result({{"op", "set_speed"}, {"download_bytes_per_second", 1000000}});

    struct Case {
        const char* file;
        const char* error;
        const char* content_start;
    };
    for (auto [name, error, start_of_content] :
         {Case{"seeded.txt", "server unreachable", "seeded"}, Case{"scripted.txt", "disk full", "sssss"}}) {
        SCOPED_TRACE(name);
        fs::path file = at(name);
        // Opening a file whose last transfer failed returns EIO.
        EXPECT_EQ(open_error(file), EIO);
        // The pause shows that the open did not restart the transfer: the phase stays idle and the
        // error stays recorded.
        std::this_thread::sleep_for(100ms);
        json transfer = projection(file, "user.kavo.availability")["transfer"];
        EXPECT_EQ(transfer["phase"], "idle");
        EXPECT_EQ(transfer["last_error"], error);
        EXPECT_TRUE(transfer.contains("last_error_at_ms"));

        ASSERT_EQ(set_xattr(file, "user.kavo.availability-control", "retry"), 0);
        // A retry downloads the file, clears the recorded error and makes its content readable.
        EXPECT_TRUE(eventually([&] { return residency_of(file) == "resident"; }));
        EXPECT_FALSE(projection(file, "user.kavo.availability")["transfer"].contains("last_error"));
        EXPECT_TRUE(read_file(file).starts_with(start_of_content));
        // Nothing is left to retry.
        EXPECT_EQ(set_xattr(file, "user.kavo.availability-control", "retry"), EALREADY);
    }
}

TEST_F(WorkspaceTest, ALongTransferErrorIsCutToFitTheAvailabilityBound)
{
    // Control characters take six bytes each in JSON.
    start({{"records",
            {{{"path", "f.txt"}, {"transfer", {{"phase", "idle"}, {"last_error", std::string(1000, '\x01')}}}}}}});
    auto raw = xattr(at("f.txt"), "user.kavo.availability");
    ASSERT_TRUE(raw);
    EXPECT_LE(raw->size(), 2048u);
    json transfer = json::parse(*raw)["transfer"];
    // The error is cut rather than dropped: the projection fits, flags the cut and still carries
    // some text.
    EXPECT_EQ(transfer["error_truncated"], true);
    EXPECT_FALSE(transfer["last_error"].get<std::string>().empty());
}

TEST_F(WorkspaceTest, RenamesAndMovesKeepTheRecord)
{
    start({{"records", {{{"path", "a/report.txt"}, {"content", "r"}}, {{"path", "b"}, {"folder", true}}}}});
    auto file_id = xattr(at("a/report.txt"), "user.kavo.record-id");
    auto folder_id = xattr(at("a"), "user.kavo.record-id");
    ASSERT_TRUE(file_id && folder_id);

    // The rename keeps the record id and adds a version whose provenance kind is Rename.
    fs::rename(at("a/report.txt"), at("a/final.txt"));
    EXPECT_EQ(xattr(at("a/final.txt"), "user.kavo.record-id"), *file_id);
    EXPECT_EQ(projection(at("a/final.txt"), "user.kavo.history")["versions"].back()["provenance"]["kind"], "Rename");

    // A folder takes the records of everything inside along.
    fs::rename(at("a"), at("b/a"));
    EXPECT_EQ(xattr(at("b/a"), "user.kavo.record-id"), *folder_id);
    EXPECT_EQ(xattr(at("b/a/final.txt"), "user.kavo.record-id"), *file_id);

    // Replacing a file takes the record of the one that moved; a new file has a new record.
    write_file(at("b/other.txt"), "o");
    // Renaming over an existing file leaves the destination with the moved file's record, not the
    // old final.txt's.
    fs::rename(at("b/other.txt"), at("b/a/final.txt"));
    EXPECT_NE(xattr(at("b/a/final.txt"), "user.kavo.record-id"), *file_id);
}

TEST_F(WorkspaceTest, ControlCommandReportsItsOutcomeInTheExitStatus)
{
    start();
    std::string program = kavo_testing::platformd_program();
    // `std::system` returns a wait status, so the exit code is taken only when the shell exited
    // normally; -1 otherwise. Output is discarded, and the path and request are single-quoted for
    // the shell.
    auto status_of = [&](const fs::path& runtime, const std::string& request) {
        std::string command = program + " ctl --runtime '" + runtime.native() + "' '" + request + "' >/dev/null 2>&1";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // 0 when the request succeeds, 1 when the daemon rejects it (no such path), 2 when no daemon
    // answers at the runtime path.
    EXPECT_EQ(status_of(daemon->runtime(), R"({"op":"ping"})"), 0);
    EXPECT_EQ(status_of(daemon->runtime(), R"({"op":"set_replicas","path":"missing.txt","durable":1,"reachable":1})"), 1);
    EXPECT_EQ(status_of(daemon->root() / "nowhere", R"({"op":"ping"})"), 2);
}

// A test process that is killed never runs its fixture's teardown; the mount must not outlive the
// daemon all the same, or it answers ENOTCONN to the next run on this machine.
TEST(PlatformDaemonFixture, AKilledDaemonTakesItsMountWithItWithoutTheFixture)
{
    auto started = kavo_testing::PlatformDaemon::start();
    ASSERT_TRUE(started) << started.error();
    auto& daemon = **started;
    ASSERT_TRUE(kavo_testing::is_mount_point(daemon.mount()));
    ASSERT_EQ(::kill(daemon.pid(), SIGKILL), 0);
    // Polls for up to 10 seconds, since the mount may take a moment to go after the kill.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (kavo_testing::is_mount_point(daemon.mount()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(kavo_testing::is_mount_point(daemon.mount()));
}

TEST(PlatformDaemonFixture, UnmountsAndCleansUpAfterTheDaemonWasKilled)
{
    auto started = kavo_testing::PlatformDaemon::start();
    ASSERT_TRUE(started) << started.error();
    auto& daemon = **started;
    fs::path root = daemon.root();
    ASSERT_TRUE(kavo_testing::is_mount_point(daemon.mount()));

    ASSERT_EQ(::kill(daemon.pid(), SIGKILL), 0);
    // `stop` is called on a daemon already dead and must still unmount and delete the whole root
    // folder.
    daemon.stop();
    EXPECT_FALSE(kavo_testing::is_mount_point(root / "mount"));
    EXPECT_FALSE(fs::exists(root));
}

}
