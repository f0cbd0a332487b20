/*
 * Runs the file history operations from app::file_history_operations against a platform daemon
 * fixture holding one record, doc.txt, with two versions. The first version is text, and the
 * second, current one holds a NUL byte. Pages and previews are read through read_page and
 * preview_content. A restore needs a review read first. ctl_result makes the daemon's history
 * script fail with chosen errno values, so a test can check how each maps to a HistoryOutcome.
 */
#include "controllers/versions/version_source.hpp"
#include "kavo_testing/platformd_fixture.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

using namespace files;
using nlohmann::json;

namespace {

const std::string k_record = "622a6097-67ae-4650-93ec-daf308dd154f";
const std::string k_first = "00000000-0000-4000-8000-000000000001";
const std::string k_second = "00000000-0000-4000-8000-000000000002";

std::string read_file(const std::filesystem::path& path)
{
    // Reads in binary so that embedded NUL bytes survive.
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class VersionSource : public testing::Test {
protected:
    void SetUp() override
    {
        json versions = {{{"id", k_first}, {"provenance", "Create"}, {"content", "first\n"}},
                         {{"id", k_second}, {"parents", {k_first}}, {"content", std::string("bin\0ary", 7)}}};
        auto started = kavo_testing::PlatformDaemon::start(
            {{"records", {{{"path", "doc.txt"}, {"id", k_record}, {"content", std::string("bin\0ary", 7)}, {"versions", versions}}}}});
        ASSERT_TRUE(started) << started.error();
        daemon = std::move(*started);
        target = {"selected-file", k_record, daemon->at("doc.txt")};
    }

    std::unique_ptr<kavo_testing::PlatformDaemon> daemon;
    kavo_ui::HistoryTarget target;
    kavo_ui::FileHistoryOperations ops = app::file_history_operations();
};

}

TEST_F(VersionSource, PagesAndPreviewsComeFromThePlatformsReads)
{
    // With no cursor the first page is read, newest first, so the second version leads and is
    // marked current.
    auto page = ops.read_page(target, std::nullopt);
    ASSERT_TRUE(page) << page.error();
    ASSERT_EQ(page->versions.size(), 2u);
    EXPECT_EQ(page->versions[0].id, k_second);
    EXPECT_TRUE(page->versions[0].current);
    // The Create provenance is shown as the action Created.
    EXPECT_EQ(page->versions[1].action, "Created");
    EXPECT_EQ(ops.preview_content(target, page->versions[1]), "first\n");
    // The binary content gets a fixed message instead of a preview.
    EXPECT_EQ(ops.preview_content(target, page->versions[0]), "This historical media format has no read-only Files preview");
}

TEST_F(VersionSource, TheCheckedRestoreGoesThroughTheReview)
{
    auto review = ops.read_review(target);
    ASSERT_TRUE(review);
    auto applied = ops.restore(target, *review, k_first);
    EXPECT_EQ(applied.outcome, kavo_ui::HistoryOutcome::Applied);
    // The restore wrote the first version's content into the daemon's backing file.
    EXPECT_EQ(read_file(daemon->backing() / "doc.txt"), "first\n");
    EXPECT_EQ(ops.read_result(target, applied.intent_id).outcome, kavo_ui::HistoryOutcome::Applied);

    // The same intent again: the platform holds it already, which is no failure.
    auto again = ops.restore(target, *review, k_first);
    EXPECT_EQ(again.outcome, kavo_ui::HistoryOutcome::StillApplying);
    // The repeated restore reports the intent id it already had rather than a new one.
    EXPECT_EQ(again.intent_id, applied.intent_id);

    // The next history scripts on doc.txt fail with these errno values in turn: EOPNOTSUPP maps to
    // UnsupportedOwner, then EROFS to ReadOnly.
    daemon->ctl_result({{"op", "script_history"}, {"path", "doc.txt"}, {"errors", {EOPNOTSUPP, EROFS}}});
    auto fresh = ops.read_review(target);
    auto unsupported = ops.restore(target, *fresh, k_second);
    EXPECT_EQ(unsupported.outcome, kavo_ui::HistoryOutcome::UnsupportedOwner);
    EXPECT_EQ(kavo_ui::history_outcome_text(unsupported), "The filesystem has no checked restore mapping for this content owner");
    EXPECT_EQ(ops.restore(target, *fresh, k_second).outcome, kavo_ui::HistoryOutcome::ReadOnly);

    // A review of another file is refused without asking the platform.
    auto other = target;
    other.record_id = "00000000-0000-4000-8000-0000000000ff";
    EXPECT_EQ(ops.restore(other, *fresh, k_second).outcome, kavo_ui::HistoryOutcome::InvalidRequest);
}

TEST_F(VersionSource, AnIntentWithoutAnOutcomeYetIsStillBeingApplied)
{
    // EALREADY from the script means the intent is held, so restore gives StillApplying along with
    // an intent id.
    daemon->ctl_result({{"op", "script_history"}, {"path", "doc.txt"}, {"errors", {EALREADY}}});
    auto review = ops.read_review(target);
    ASSERT_TRUE(review);
    auto held = ops.restore(target, *review, k_first);
    EXPECT_EQ(held.outcome, kavo_ui::HistoryOutcome::StillApplying);
    ASSERT_FALSE(held.intent_id.empty());
    // The platform publishes no outcome for it yet: read again, it is still being applied.
    auto again = ops.read_result(target, held.intent_id);
    EXPECT_EQ(again.outcome, kavo_ui::HistoryOutcome::StillApplying);
    EXPECT_EQ(again.intent_id, held.intent_id);
}

TEST_F(VersionSource, AnOlderPageIsReadOrRefusedNeverReplacedByTheFirst)
{
    // The projection stands in for the first page only.
    struct Case {
        std::string after;
        std::string error;
    } const refused[] = {
        {"not-a-version", "the platform refused the read"},
        {"00000000-0000-4000-8000-0000000000ff", "the history changed while it was read"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(ops.read_page(target, c.after), std::unexpected(c.error)) << c.after;
    auto older = ops.read_page(target, k_second);
    ASSERT_TRUE(older) << older.error();
    // The page after the second version holds only the first.
    ASSERT_EQ(older->versions.size(), 1u);
    EXPECT_EQ(older->versions[0].id, k_first);
}
