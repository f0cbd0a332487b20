/*
 * Checks that a FolderModel learns of outside changes to real temporary folders through its watch.
 * Each test builds a tree with TempTree and constructs the model on a folder with
 * folder_sources(). It calls reload() to list the folder, changes the disk, then calls
 * apply_watched() in a loop. The loop ends when the model's entries equal what
 * list_directory_sorted gives by name, or when a five-second deadline passes. Other tests cover
 * selection and focus across changes, reports of the shown folder moving or vanishing, history
 * paths on relocate, how often the change callback fires, and the fallback to polling when no
 * descriptor is left for a watch.
 */
#include "model/folder_model.hpp"
#include "archives/folder_sources.hpp"
#include "model/listing.hpp"
#include "model/sorting.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using files::model::FolderChanges;
using files::model::FolderModel;
using kavo_testing::TempTree;

namespace {

// Counts the watch's calls for a frame.
struct Wakes {
    // Guards count, and is the mutex the condition variable would wait with.
    std::mutex mutex;
    std::condition_variable arrived;
    // Number of times a callback from notify() has run.
    int count = 0;

    // The returned callback captures this, so the Wakes must outlive the model that holds it. Each
    // call bumps count under the lock and wakes any waiter.
    std::function<void()> notify()
    {
        return [this] {
            std::lock_guard lock(mutex);
            ++count;
            arrived.notify_all();
        };
    }
    // Reads count under the same lock the callback takes, so a call made from another thread is
    // seen whole.
    int seen()
    {
        std::lock_guard lock(mutex);
        return count;
    }
};

// Lists the folder the way a freshly opened window would: by name ascending, with hidden names
// kept only when asked. A failed listing gives an empty list, so a vanished folder matches an
// empty model.
files::model::EntryList fresh(const std::filesystem::path& folder, bool hidden = false)
{
    auto listing = files::model::list_directory_sorted(folder, false, files::model::SortBy::Name, files::model::SortOrder::Ascending,
                                                       hidden ? files::model::HiddenNames::Keep : files::model::HiddenNames::Drop);
    return listing ? std::move(listing->entries) : files::model::EntryList {};
}

// Keeps only the names, in order, so failures print readably and comparisons ignore sizes and
// times.
std::vector<std::string> names(const files::model::EntryList& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name);
    return out;
}

// Applies what the watch hears until the model shows what a fresh listing shows, entry for
// entry; false after five seconds without that.
bool settles(FolderModel& model)
{
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        model.apply_watched();
        // Compares whole entries, not just names, so a size or mode change that has not arrived
        // keeps the loop going. current_dir() and show_hidden() are read anew on every round.
        if (model.entries() == fresh(model.current_dir(), model.show_hidden()))
            return true;
        // A short pause between rounds keeps the loop from spinning while changes are still
        // arriving.
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// Applies what the watch hears until `done` holds for what was applied, for at most five
// seconds; what was applied last.
FolderModel::Applied apply_until(FolderModel& model, const std::function<bool(const FolderModel::Applied&)>& done)
{
    FolderModel::Applied applied;
    for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
        // Only the result of the last call is kept, so a report seen in one round and followed by
        // a quiet round is lost unless done stops the loop on it.
        applied = model.apply_watched();
        if (done(applied))
            break;
        std::this_thread::sleep_for(5ms);
    }
    return applied;
}

// O_TRUNC by default leaves the file holding exactly these bytes; passing O_APPEND adds them to
// the end instead. An ASSERT failing in this void helper returns only from the helper, so the
// caller carries on.
void write_file(const std::filesystem::path& path, std::string_view bytes, int flags = O_TRUNC)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
}

}

// Each case gets a fresh tree: w holds a.txt, b.txt and the folder sub, and outside.txt sits
// beside w as a source for moving in. Expected names list folders first and leave hidden names
// out. So the write, chmod and hidden-file cases show the same names as before, and they rely on
// settles comparing whole entries.
TEST(FolderWatch, OutsideChangesShowAsAFreshListingWouldShowThem)
{
    struct Case {
        const char* what;
        std::function<void(const TempTree&)> change;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"create", [](const TempTree& t) { write_file(t.path("w/c.txt"), "x"); }, {"sub", "a.txt", "b.txt", "c.txt"}},
        {"delete", [](const TempTree& t) { std::filesystem::remove(t.path("w/a.txt")); }, {"sub", "b.txt"}},
        {"rename within", [](const TempTree& t) { std::filesystem::rename(t.path("w/a.txt"), t.path("w/z.txt")); }, {"sub", "b.txt", "z.txt"}},
        {"move in", [](const TempTree& t) { std::filesystem::rename(t.path("outside.txt"), t.path("w/in.txt")); }, {"sub", "a.txt", "b.txt", "in.txt"}},
        {"move out", [](const TempTree& t) { std::filesystem::rename(t.path("w/b.txt"), t.path("b-out.txt")); }, {"sub", "a.txt"}},
        {"a folder made", [](const TempTree& t) { std::filesystem::create_directory(t.path("w/New")); }, {"New", "sub", "a.txt", "b.txt"}},
        {"a folder deleted", [](const TempTree& t) { std::filesystem::remove_all(t.path("w/sub")); }, {"a.txt", "b.txt"}},
        {"write", [](const TempTree& t) { write_file(t.path("w/a.txt"), "longer content", O_APPEND); }, {"sub", "a.txt", "b.txt"}},
        {"chmod", [](const TempTree& t) { ::chmod(t.path("w/a.txt").c_str(), 0600); }, {"sub", "a.txt", "b.txt"}},
        {"hard link", [](const TempTree& t) { ::link(t.path("w/a.txt").c_str(), t.path("w/a2.txt").c_str()); }, {"sub", "a.txt", "a2.txt", "b.txt"}},
        {"a link retargeted to a folder",
         [](const TempTree& t) {
             ::symlink("sub", t.path("w/link.new").c_str());
             // The link is made under a temporary name and renamed over the old link, so the old
             // link is replaced in one step rather than deleted and created.
             std::filesystem::rename(t.path("w/link.new"), t.path("w/link"));
         },
         {"link", "sub", "a.txt", "b.txt"}},
        {"a name that is no UTF-8", [](const TempTree& t) { write_file(t.path("w") / "caf\xe9.txt", ""); }, {"sub", "a.txt", "b.txt", "caf\uFFFD.txt"}},
        {"a hidden file", [](const TempTree& t) { write_file(t.path("w/.hidden"), ""); }, {"sub", "a.txt", "b.txt"}},
        {"several at once",
         [](const TempTree& t) {
             // Twenty files come and go before b.txt is removed, so events for names already gone
             // must leave no rows behind.
             for (int i = 0; i < 20; ++i)
                 write_file(t.path("w") / ("n" + std::to_string(i)), "");
             for (int i = 0; i < 20; ++i)
                 std::filesystem::remove(t.path("w") / ("n" + std::to_string(i)));
             std::filesystem::remove(t.path("w/b.txt"));
         },
         {"sub", "a.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        tree.file("w/a.txt", "a");
        tree.file("w/b.txt", "bb");
        // Only the link cases start with a link, pointing at a.txt, so the other expected lists
        // have no link row.
        if (std::string_view(c.what).starts_with("a link"))
            tree.symlink("a.txt", "w/link");
        tree.folder("w/sub");
        tree.file("outside.txt");
        FolderModel model(tree.path("w"), files::fileops::folder_sources());
        model.reload();
        ASSERT_FALSE(model.polled()) << "a local folder is watched, not polled";
        c.change(tree);
        EXPECT_TRUE(settles(model)) << "shown: " << testing::PrintToString(names(model.entries()));
        EXPECT_EQ(names(model.entries()), c.shown);
    }
}

TEST(FolderWatch, SelectionAndFocusStayOnTheirItemsAndFollowARename)
{
    TempTree tree;
    for (const char* name : {"b.txt", "d.txt", "f.txt"})
        tree.file(std::string("w/") + name);
    FolderModel model(tree.path("w"), files::fileops::folder_sources());
    model.reload();
    // Judging by the checks below, the two clicks select d.txt and f.txt and leave the focus on
    // f.txt, at row 2.
    model.selection().apply_click(1, false, false);  // d.txt
    model.selection().apply_click(2, true, false);   // and f.txt, focused

    write_file(tree.path("w/a.txt"), "");  // before both: their rows move down
    ASSERT_TRUE(settles(model));
    // With a.txt inserted at row 0, d.txt and f.txt now sit at rows 2 and 3.
    EXPECT_EQ(model.selection().selected(), (std::vector<size_t> {2, 3}));
    EXPECT_EQ(model.selection().focused(), 3u);

    std::filesystem::rename(tree.path("w/f.txt"), tree.path("w/c.txt"));  // the focused one, renamed
    ASSERT_TRUE(settles(model));
    EXPECT_EQ(names(model.entries()), (std::vector<std::string> {"a.txt", "b.txt", "c.txt", "d.txt"}));
    // f.txt renamed to c.txt sorts to row 2, ahead of d.txt at row 3. The selected indices stay
    // the same, while the focus moves from 3 to 2 with the item.
    EXPECT_EQ(model.selection().selected(), (std::vector<size_t> {2, 3})) << "selected under its new name";
    EXPECT_EQ(model.selection().focused(), 2u);

    std::filesystem::remove(tree.path("w/c.txt"));  // the focused one deleted: its neighbour takes the focus
    ASSERT_TRUE(settles(model));
    // With c.txt gone, d.txt slides into row 2; it stays selected and takes the focus.
    EXPECT_EQ(model.selection().selected(), (std::vector<size_t> {2}));
    EXPECT_EQ(model.selection().focused(), 2u);
}

TEST(FolderWatch, TheShownFolderMovedOrDeletedIsReported)
{
    TempTree tree;
    tree.file("old/x.txt");
    FolderModel model(tree.path("old"), files::fileops::folder_sources());
    model.reload();
    std::filesystem::rename(tree.path("old"), tree.path("new"));
    // Rounds continue until a report other than Here arrives; renaming the shown folder itself
    // must come back as Moved with the new path.
    auto applied = apply_until(model, [](const FolderModel::Applied& a) { return a.folder != FolderChanges::Folder::Here; });
    ASSERT_EQ(applied.folder, FolderChanges::Folder::Moved);
    EXPECT_EQ(applied.moved_to, tree.path("new"));

    // After relocating, the model lists the folder at its new path and the watch follows it, so
    // deleting that path is reported as Deleted.
    model.relocate(applied.moved_to, true);
    EXPECT_EQ(names(model.entries()), std::vector<std::string> {"x.txt"});
    std::filesystem::remove_all(tree.path("new"));
    EXPECT_EQ(apply_until(model, [](const FolderModel::Applied& a) { return a.folder != FolderChanges::Folder::Here; }).folder, FolderChanges::Folder::Deleted);
}

TEST(FolderWatch, RelocatingAfterAMoveCarriesTheHistoryAlong)
{
    TempTree tree;
    tree.folder("top/inner");
    FolderModel model(tree.path("top"), files::fileops::folder_sources());
    model.reload();
    model.navigate(tree.path("top/inner"));
    // Nothing on disk moves here; relocate gets a path that does not exist, and only the back
    // history is checked.
    model.relocate(tree.path("moved/inner"), true);
    ASSERT_EQ(model.back_history().size(), 1u);
    EXPECT_EQ(model.back_history().front(), tree.path("top")) << "only paths below the moved folder change";

    // Going back and entering inner again puts top back on the history. Relocating to a path that
    // is not below the old one must still leave top as the newest back entry.
    model.go_back();
    model.navigate(tree.path("top/inner"));
    model.relocate(tree.path("elsewhere"), true);
    EXPECT_EQ(model.back_history().back(), tree.path("top"));
}

TEST(FolderWatch, AnIdleFolderCostsNoWakeUpAndAGrowingFileFewOnes)
{
    TempTree tree;
    tree.file("w/download.part");
    Wakes wakes;
    FolderModel model(tree.path("w"), files::fileops::folder_sources());
    model.set_change_notify(wakes.notify());
    model.reload();
    // A quiet wait with no changes, long enough for any needless wake-up to show in the count.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(wakes.seen(), 0) << "nothing changed, nothing to wake for";

    // A download writing a chunk every 10 ms for a second.
    int fd = ::open(tree.path("w/download.part").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // One hundred 10-byte writes, 10 ms apart, give 1000 bytes over about a second.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(::write(fd, "0123456789", 10), 10);
        std::this_thread::sleep_for(10ms);
    }
    ::close(fd);
    EXPECT_TRUE(settles(model));
    EXPECT_EQ(model.entries().front().size, 1000u) << "closed after writing: the last size shows at once";
    // The bound of 12 is far below the 100 writes, so changes must be merged rather than relayed
    // one by one.
    EXPECT_LE(wakes.seen(), 12) << "a few size updates a second, not one per write";
}

TEST(FolderWatch, ABurstOfTenThousandFilesEndsAsAFreshListing)
{
    TempTree tree;
    tree.folder("w");
    FolderModel model(tree.path("w"), files::fileops::folder_sources());
    model.reload();
    model.selection().set_focused(std::nullopt);
    // The writer runs on its own thread while this one applies changes every 16 ms, so the model
    // is updated during the burst and not only after it.
    std::jthread writer([&] {
        for (int i = 0; i < 10000; ++i)
            write_file(tree.path("w") / ("file-" + std::to_string(i)), "");
    });
    auto until = std::chrono::steady_clock::now() + 60s;
    // Stops once all 10000 rows show or after 60 s; settles then demands an exact match with a
    // fresh listing.
    while (std::chrono::steady_clock::now() < until && model.entries().size() < 10000) {
        model.apply_watched();
        std::this_thread::sleep_for(16ms);
    }
    writer.join();
    EXPECT_TRUE(settles(model));
    EXPECT_EQ(model.entries().size(), 10000u);
}

TEST(FolderWatch, LeftoversOfInterruptedOperationsAreNoticed)
{
    TempTree tree;
    tree.file("w/a.txt");
    FolderModel model(tree.path("w"), files::fileops::folder_sources());
    model.reload();
    ASSERT_TRUE(model.leftover_names().empty());
    // The folder is created after the first listing and its name starts with a dot. It is hidden
    // from the rows, yet the watch must still report it as a change in leftover names.
    tree.folder("w/.kavo-transfer-4242");
    EXPECT_TRUE(apply_until(model, [](const FolderModel::Applied& a) { return a.leftovers_changed; }).leftovers_changed);
    EXPECT_EQ(model.leftover_names(), std::vector<std::string> {".kavo-transfer-4242"});
}

TEST(FolderWatch, WithoutAWatchTheFolderIsPolled)
{
    TempTree tree;
    tree.file("w/a.txt");
    // No descriptor is left for the watch (the listing gets the one freed when it gives up):
    // the window must fall back to listing on a timer, and still show the folder.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The fallback's line in the log is not written here: the sanitizers read /proc/self/maps
        // the first time they check a call on a type, which needs descriptors this child lacks.
        spdlog::default_logger_raw()->set_level(spdlog::level::off);
        // A limit of 64 keeps the number of descriptors to use up small.
        struct rlimit few {64, 64};
        ::setrlimit(RLIMIT_NOFILE, &few);
        std::vector<int> held;
        // Opens /dev/null until open fails, so every descriptor under the limit is taken.
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            held.push_back(fd);
        // Exit code 3 means not one descriptor could be taken, so the setup itself failed.
        if (held.empty())
            ::_exit(3);
        ::close(held.back());
        // Exit codes: 1 if the model did not fall back to polling, 2 if it polls but does not show
        // the single file, 0 if both hold.
        FolderModel model(tree.path("w"), files::fileops::folder_sources());
        model.reload();
        ::_exit(!model.polled() ? 1 : model.entries().size() != 1 ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A crash or signal in the child fails here rather than being read as an exit code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
