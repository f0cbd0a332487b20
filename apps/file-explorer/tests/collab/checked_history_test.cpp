/*
 * Tests the checked file-history client of files::collab, which exchanges JSON with the platform
 * through extended attributes on a file. Restore requests are written to user.jux.history-restore,
 * and outcomes are read from user.jux.history-result.<intent id>. Reviews are read from
 * user.jux.history-review, and recorded content from an attribute named per version. The tests
 * cover the errno-to-outcome mapping, the replies that follow setting a request, exact JSON
 * shapes, round trips of every outcome and history read, size and schema bounds on parsing, and
 * content previews. Files live in a TempTree under /dev/shm so their user attributes can be set.
 */
#include "collab/checked_history.hpp"
#include "collab_fixtures.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/xattr.h>

using namespace files::collab;
using namespace collab_fixtures;

namespace {

// Parses the fixture's id text and dereferences without a check, so version_id(n) must parse for
// every n used; equal n give equal Uuid values.
Uuid uuid(int n) { return *kavo_collab::parse_uuid(version_id(n)); }
Uuid record() { return *kavo_collab::parse_uuid(k_record); }
// Every byte equals b, so hash(n) tells versions apart by their number.
Hash hash(uint8_t b)
{
    Hash h;
    h.fill(b);
    return h;
}

// A review of workspace uuid(40), in mount lifetime uuid(41), for the fixture record, with
// frontier {uuid(3)}; the field order matches the encoded JSON in RestoreRequestsKeepTheirShape.
FileRestoreReviewV1 review() { return {1, uuid(40), uuid(41), record(), {uuid(3)}}; }
// A schema 1 restore with intent uuid(50); the result attribute that tests set is named after this
// intent.
RestoreRequestV1 restore_request(int version = 1) { return {1, uuid(50), review(), {RestoreOperationKind::Restore, uuid(version)}}; }

// A receipt for intent uuid(50) restoring uuid(1), whose prior reference holds a legacy content
// representative. The last field is left empty here and is set as the compensated intent in
// OutcomesReadBackAsWritten.
FileRestoreReceiptV1 receipt()
{
    return {1, uuid(50), uuid(40), uuid(41), record(), uuid(1), 7, {7, hash(0xab)}, 8, std::nullopt};
}

// Version n of the fixture record, with content hash hash(n) and a timestamp n ms after a fixed
// base. Each n above 1 has n-1 as its only parent, so the versions form a chain, and only version
// 4 is a restore of version 1.
HistoryVersion recorded(int n)
{
    HistoryVersion v;
    v.id = uuid(n);
    v.record_id = record();
    v.actor = {"Ada", "Laptop"};
    v.timestamp_ms = 1700000000000 + uint64_t(n);
    v.content_hash = hash(uint8_t(n));
    v.metadata_hash = hash(0);
    v.provenance = n == 4 ? FileProvenance{ProvenanceKind::Restore, uuid(1)} : FileProvenance{ProvenanceKind::Edit, std::nullopt};
    if (n > 1)
        v.parents = {uuid(n - 1)};
    return v;
}

// A read scope for the same workspace, mount lifetime and record, with frontier {uuid(4)}, the
// head of the recorded chain.
FileHistoryReadScopeV1 scope() { return {uuid(40), uuid(41), record(), {uuid(4)}}; }

// Flag 0 creates or replaces the attribute. A failed ASSERT returns from this helper only, not
// from the calling test.
void set_attr(const std::filesystem::path& path, const std::string& name, std::string_view value)
{
    ASSERT_EQ(::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0) << name;
}

// Pads with spaces, which JSON allows after the value, so the text still parses and only its
// length changes. size must not be below text.size(), or the unsigned difference wraps.
std::string padded_to(std::string text, size_t size)
{
    text.append(size - text.size(), ' ');
    return text;
}

}

// Only UnsupportedOwner carries a mapping text; no other errno in the table gets one, and EIO and
// ENOSPC both read as Unavailable.
TEST(CheckedHistory, SystemErrorsMapToOutcomes)
{
    using K = CheckedOutcomeKind;
    struct Case {
        int errnum;
        K kind;
    } const cases[] = {
        {ENOENT, K::NotVisible},    {EPERM, K::ReadOnly},       {EACCES, K::ReadOnly},        {EROFS, K::ReadOnly},
        {EAGAIN, K::PendingWrites}, {EBUSY, K::ReviewRequired}, {EINVAL, K::InvalidRequest}, {EOPNOTSUPP, K::UnsupportedOwner},
        {EIO, K::Unavailable},      {ENOSPC, K::Unavailable},
    };
    for (const auto& c : cases) {
        auto outcome = outcome_for_errno(c.errnum);
        EXPECT_EQ(outcome.kind, c.kind) << c.errnum;
        EXPECT_EQ(outcome.mapping.has_value(), c.kind == K::UnsupportedOwner) << c.errnum;
    }
    EXPECT_EQ(outcome_for_errno(EOPNOTSUPP).mapping, "The filesystem has no checked restore mapping for this content owner");
}

TEST(CheckedHistory, WhatFollowsTheRestoreRequest)
{
    // set_attr asserts that user attributes can be set on files in this tree.
    kavo_testing::TempTree shm("/dev/shm");
    HistoryTarget target{record(), shm.file("doc.txt", "x")};
    auto request = restore_request();

    // The platform holds this intent already: it is being applied, which is no failure.
    auto reply = reply_after_set(EALREADY, target, request);
    ASSERT_TRUE(std::holds_alternative<RestoreStillApplying>(reply));
    EXPECT_EQ(std::get<RestoreStillApplying>(reply), (RestoreStillApplying{request.intent_id, request.review}));

    reply = reply_after_set(EOPNOTSUPP, target, request);
    EXPECT_EQ(std::get<CheckedHistoryOutcomeV1>(reply).kind, CheckedOutcomeKind::UnsupportedOwner);

    // Accepted: the outcome is read back by the intent.
    CheckedHistoryOutcomeV1 applied{CheckedOutcomeKind::Applied, receipt(), std::nullopt, std::nullopt};
    // The result attribute is named after the request's intent, uuid(50). With errno 0, the reply
    // is the outcome that attribute holds, read back unchanged.
    set_attr(target.path, "user.jux.history-result." + version_id(50), encode_history_response({1, applied}));
    reply = reply_after_set(0, target, request);
    EXPECT_EQ(std::get<CheckedHistoryOutcomeV1>(reply), applied);
    // No result yet is no outcome the platform gave.
    EXPECT_EQ(read_result(target.path, uuid(51)).kind, CheckedOutcomeKind::Unavailable);
}

TEST(CheckedHistory, ARestoreForAnotherFileOrSchemaIsRefusedUnwritten)
{
    kavo_testing::TempTree shm("/dev/shm");
    HistoryTarget target{record(), shm.file("doc.txt", "x")};
    // Each request differs from a valid one in one respect: another record in its review, schema 2
    // for the request, or schema 2 for the review.
    auto other_record = restore_request();
    other_record.review.record_id = uuid(77);
    auto other_schema = restore_request();
    other_schema.schema_version = 2;
    auto other_review_schema = restore_request();
    other_review_schema.review.schema_version = 2;
    for (const auto& request : {other_record, other_schema, other_review_schema}) {
        auto reply = restore_intent(target, request);
        EXPECT_EQ(std::get<CheckedHistoryOutcomeV1>(reply).kind, CheckedOutcomeKind::InvalidRequest);
    }
    char buffer[8];
    // A negative return shows the refused requests set no restore attribute.
    EXPECT_LT(::getxattr(target.path.c_str(), "user.jux.history-restore", buffer, sizeof buffer), 0);

    // The well-formed request is set on the file, and its outcome read.
    auto reply = restore_intent(target, restore_request());
    // No result attribute is on the file yet, so the outcome read after setting the request is
    // Unavailable.
    EXPECT_EQ(std::get<CheckedHistoryOutcomeV1>(reply).kind, CheckedOutcomeKind::Unavailable);
    char written[1024];
    ssize_t n = ::getxattr(target.path.c_str(), "user.jux.history-restore", written, sizeof written);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(written, size_t(n)), encode_restore_request(restore_request()));
}

TEST(CheckedHistory, RestoreRequestsKeepTheirShape)
{
    // Key order and spelling are fixed exactly: the review is nested under "review", and the
    // operation names the version being restored.
    auto text = encode_restore_request(restore_request());
    EXPECT_EQ(text, R"({"schema_version":1,"intent_id":")" + version_id(50) + R"(","review":{"schema_version":1,"workspace_id":")"
                        + version_id(40) + R"(","mount_lifetime":")" + version_id(41) + R"(","record_id":")" + k_record
                        + R"(","frontier":[")" + version_id(3) + R"("]},"operation":{"operation":"restore","version_id":")" + version_id(1)
                        + R"("}})");
    // An undo names the restore intent it undoes, and a redo names the undo intent; only the
    // operation object is checked.
    auto undo = restore_request();
    undo.operation = {RestoreOperationKind::Undo, uuid(60)};
    EXPECT_NE(encode_restore_request(undo).find(R"({"operation":"undo","restore_intent":")" + version_id(60)), std::string::npos);
    undo.operation = {RestoreOperationKind::Redo, uuid(61)};
    EXPECT_NE(encode_restore_request(undo).find(R"({"operation":"redo","undo_intent":")" + version_id(61)), std::string::npos);
}

TEST(CheckedHistory, OutcomesReadBackAsWritten)
{
    using K = CheckedOutcomeKind;
    // Each outcome is wrapped at schema 1 and must parse back equal: a receipt, a pending recovery
    // with its intent, a mapping text, and every simple kind.
    std::vector<CheckedHistoryOutcomeV1> outcomes = {
        {K::Applied, receipt(), std::nullopt, std::nullopt},
        {K::RecoveryPending, std::nullopt, uuid(5), std::nullopt},
        {K::UnsupportedOwner, std::nullopt, std::nullopt, "no mapping for the owner"},
    };
    // A compensating receipt with no legacy representative checks both optional fields in their
    // other state.
    auto compensating = receipt();
    compensating.compensates = uuid(49);
    compensating.prior_reference.legacy_content_representative.reset();
    outcomes.push_back({K::Applied, compensating, std::nullopt, std::nullopt});
    for (K k : {K::Unchanged, K::ReviewRequired, K::NotVisible, K::ReadOnly, K::PendingWrites, K::Unavailable, K::InvalidRequest})
        outcomes.push_back(simple_outcome(k));
    for (const auto& outcome : outcomes) {
        auto parsed = parse_history_response(encode_history_response({1, outcome}));
        ASSERT_TRUE(parsed) << outcome_word(outcome.kind);
        EXPECT_EQ(parsed->outcome, outcome) << outcome_word(outcome.kind);
    }
    CheckedHistoryReviewResponseV1 response{uuid(50), review()};
    EXPECT_EQ(parse_review_response(encode_review_response(response)), response);
}

TEST(CheckedHistory, OutcomesOutsideTheirBoundsAreRefused)
{
    // changed copies the valid encoding, applies one edit and dumps the result, so each case
    // breaks exactly one bound.
    auto valid = nlohmann::json::parse(encode_history_response({1, simple_outcome(CheckedOutcomeKind::Unchanged)}));
    auto changed = [&](auto change) {
        auto v = valid;
        change(v);
        return v.dump();
    };
    struct Case {
        const char* name;
        std::string value;
    } const cases[] = {
        {"another schema", changed([](json& v) { v["schema_version"] = 2; })},
        {"an unknown outcome", changed([](json& v) { v["outcome"]["outcome"] = "done"; })},
        {"applied without receipt", changed([](json& v) { v["outcome"]["outcome"] = "applied"; })},
        {"pending without intent", changed([](json& v) { v["outcome"]["outcome"] = "recovery_pending"; })},
        {"a mapping with a line break", changed([](json& v) { v["outcome"] = {{"outcome", "unsupported_owner"}, {"mapping", "a\nb"}}; })},
        {"over 61440 bytes", padded_to(valid.dump(), 61441)},
        {"no object", "[]"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(parse_history_response(c.value)) << c.name;
    // 61440 bytes (60 KiB) is accepted, and one byte more is refused.
    EXPECT_TRUE(parse_history_response(padded_to(valid.dump(), 61440)));

    auto big_frontier = nlohmann::json::parse(encode_review_response({uuid(50), review()}));
    for (int i = 0; i < 8; ++i)
        big_frontier["review"]["frontier"].push_back(version_id(10 + i));
    // Eight more ids make a frontier of nine, which the review parser refuses.
    EXPECT_FALSE(parse_review_response(big_frontier.dump()));
}

TEST(CheckedHistory, TheReviewIsReadForItsOwnFile)
{
    kavo_testing::TempTree shm("/dev/shm");
    HistoryTarget target{record(), shm.file("doc.txt", "x")};
    // Without a review attribute, the read fails as Unavailable.
    auto missing = read_review(target);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, CheckedOutcomeKind::Unavailable);

    CheckedHistoryReviewResponseV1 response{uuid(50), review()};
    set_attr(target.path, "user.jux.history-review", encode_review_response(response));
    EXPECT_EQ(read_review(target), response);
    // A review is accepted only for the target's own record. A missing file maps to NotVisible, as
    // ENOENT does.
    EXPECT_FALSE(read_review({uuid(77), target.path}));
    EXPECT_EQ(read_review({record(), shm.path("gone.txt")}).error().kind, CheckedOutcomeKind::NotVisible);
}

TEST(CheckedHistory, HistoryReadsReadBackAndRefuseWhatIsNotTheirs)
{
    // A page holding versions 4 and 3 under scope(), each pointing to its predecessor as parent.
    FileHistoryPageV1 page{scope(), {recorded(4), recorded(3)}, 4, {uuid(4)}, 9, uuid(3)};
    FileHistoryReadValueV1 page_value = page;
    EXPECT_EQ(parse_history_read(encode_history_read(page_value)), page_value);
    FileHistoryReadValueV1 one = FileHistoryVersionValue{scope(), recorded(2)};
    EXPECT_EQ(parse_history_read(encode_history_read(one)), one);
    // Every error kind round-trips as itself rather than as InvalidRequest.
    for (auto error : {HistoryReadError::Stale, HistoryReadError::MissingVersion, HistoryReadError::TooLarge, HistoryReadError::NoContent})
        EXPECT_EQ(parse_history_read(encode_history_read(std::unexpected(error))), std::unexpected(error));

    auto valid = nlohmann::json::parse(encode_history_read(page_value));
    auto changed = [&](auto change) {
        auto v = valid;
        change(v);
        return v.dump();
    };
    struct Case {
        const char* name;
        std::string value;
    } const cases[] = {
        {"another schema", changed([](json& v) { v["schema_version"] = 2; })},
        {"a version of another record", changed([](json& v) { v["result"]["Ok"]["versions"][0]["record_id"] = version_id(77); })},
        {"a version that is its own parent",
         changed([](json& v) { v["result"]["Ok"]["versions"][1]["parents"] = {version_id(3)}; })},
        {"more versions than the total", changed([](json& v) { v["result"]["Ok"]["total_versions"] = 1; })},
        {"an unknown kind", changed([](json& v) { v["result"]["Ok"]["kind"] = "Pages"; })},
        {"an unknown error", changed([](json& v) { v["result"] = {{"Err", "Gone"}}; })},
        {"both ok and error", changed([](json& v) { v["result"]["Err"] = "Stale"; })},
        {"over 61440 bytes", padded_to(valid.dump(), 61441)},
    };
    // Every malformed read collapses into InvalidRequest. This covers another record's version,
    // version 3 at index 1 naming itself as parent, two versions against a total of 1, both Ok and
    // Err present, and an unknown kind or error.
    for (const auto& c : cases) {
        auto parsed = parse_history_read(c.value);
        EXPECT_EQ(parsed, std::unexpected(HistoryReadError::InvalidRequest)) << c.name;
    }
    // The same 61440-byte bound as for outcomes; the padded text still parses as the page itself.
    EXPECT_EQ(parse_history_read(padded_to(valid.dump(), 61440)), page_value);
}

TEST(CheckedHistory, RecordedContentIsBoundedAndPreviewedAsText)
{
    kavo_testing::TempTree shm("/dev/shm");
    auto file = shm.file("doc.txt", "x");
    auto name = kavo_collab::FileHistoryReadQueryV1::content(uuid(2)).xattr_name();
    // 49152 bytes (48 KiB) is read in full. 49153 is TooLarge, and uuid(3), with no attribute, is
    // NoContent.
    set_attr(file, name, std::string(49152, 'a'));
    EXPECT_EQ(read_recorded_content(file, uuid(2))->size(), 49152u);
    set_attr(file, name, std::string(49153, 'a'));
    EXPECT_EQ(read_recorded_content(file, uuid(2)), std::unexpected(HistoryReadError::TooLarge));
    EXPECT_EQ(read_recorded_content(file, uuid(3)), std::unexpected(HistoryReadError::NoContent));

    using Read = std::expected<std::string, HistoryReadError>;
    auto without_content = recorded(2);
    without_content.content_hash.reset();
    // A version without a content hash gets its own message whatever the read returns, and a read
    // error names its cause. Empty content gets a message, while spaces are shown as they are. A
    // NUL byte or invalid UTF-8 is treated as a media format with no preview; valid text is shown
    // unchanged.
    struct Case {
        const char* name;
        HistoryVersion version;
        Read read;
        std::string shown;
    } const cases[] = {
        {"no content reference", without_content, Read("never read"), "This version has no recorded content reference"},
        {"read failure", recorded(2), std::unexpected(HistoryReadError::TooLarge),
         "Historical content unavailable: the content is larger than 48 KiB"},
        {"zero bytes", recorded(2), Read(""), "Empty recorded content"},
        {"spaces only", recorded(2), Read("   "), "   "},
        {"a NUL byte", recorded(2), Read(std::string("a\0b", 3)), "This historical media format has no read-only Files preview"},
        {"invalid UTF-8", recorded(2), Read("caf\xe9"), "This historical media format has no read-only Files preview"},
        {"text", recorded(2), Read("# Plan\n\nÜbersicht\n"), "# Plan\n\nÜbersicht\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(content_preview_text(c.version, [&] { return c.read; }), c.shown) << c.name;
}
