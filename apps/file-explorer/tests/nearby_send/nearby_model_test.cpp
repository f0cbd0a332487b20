#include "nearby_send/nearby_command.hpp"
#include "nearby_send/nearby_ids.hpp"
#include "nearby_send/nearby_model.hpp"
#include "nearby_send/nearby_reply.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace files::nearby {
namespace {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

NearbyId id_of(uint8_t b)
{
    NearbyId id{};
    id.fill(b);
    return id;
}

TEST(NearbyLocator, IsStableLowerHexAndDependsOnKind)
{
    for (uint8_t b : {0x00, 0x5a, 0xff}) {
        std::string transfer = locator(LocatorKind::Transfer, id_of(b));
        EXPECT_EQ(transfer.size(), 32u);
        EXPECT_EQ(transfer.find_first_not_of("0123456789abcdef"), std::string::npos) << transfer;
        EXPECT_EQ(transfer, locator(LocatorKind::Transfer, id_of(b)));
        EXPECT_NE(transfer, locator(LocatorKind::Destination, id_of(b)));
        EXPECT_NE(transfer, locator(LocatorKind::Transfer, id_of(uint8_t(b + 1))));
    }
}

TEST(NearbyIds, HexRoundTripsAndRefusesOtherText)
{
    NearbyId id{0x00, 0x01, 0xab, 0xcd, 0xef, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xa0, 0xff};
    EXPECT_EQ(id_hex(id), "0001abcdef102030405060708090a0ff");
    EXPECT_EQ(parse_id(id_hex(id)), id);
    EXPECT_EQ(parse_id("0001ABCDEF102030405060708090A0FF"), id);
    for (std::string_view bad : {"", "0001abcdef102030405060708090a0f", "0001abcdef102030405060708090a0ff0",
                                 "0001abcdef102030405060708090a0fg", "0x01abcdef102030405060708090a0ff"})
        EXPECT_FALSE(parse_id(bad)) << bad;
}

TEST(NearbyCommand, RecordsStartWithTheKindAndRoundTrip)
{
    struct Case {
        Command command;
        uint8_t kind;
        size_t size;
    };
    const Case cases[] = {
        {RefreshDevices{}, 0, 1},
        {SendItem{"/home/u/a b", id_of(7)}, 1, 1 + 1 + 11 + 16},
        {Decide{id_of(3), true, id_of(4)}, 2, 1 + 1 + 16 + 1 + 16},
        {Decide{std::nullopt, false, id_of(4)}, 2, 1 + 1 + 1 + 16},
        {Retry{id_of(5)}, 3, 17},
        {Cancel{id_of(6)}, 4, 17},
    };
    for (const auto& c : cases) {
        auto record = encode_command(c.command);
        ASSERT_EQ(record.size(), c.size);
        EXPECT_EQ(record[0], c.kind);
        EXPECT_EQ(decode_command(record), c.command);
        EXPECT_EQ(command_from_json(command_json(c.command)), c.command);
    }
    // A path is bytes, not text.
    SendItem raw{std::filesystem::path(std::string("/tmp/\xff\xfe")), id_of(1)};
    EXPECT_EQ(decode_command(encode_command(raw)), Command(raw));
}

TEST(NearbyCommand, MalformedRecordsAreRefused)
{
    auto decide = encode_command(Decide{id_of(3), true, id_of(4)});
    auto bad_presence = decide;
    bad_presence[1] = 2;
    auto trailing = encode_command(Retry{id_of(1)});
    trailing.push_back(0);
    auto short_retry = encode_command(Retry{id_of(1)});
    short_retry.pop_back();
    const std::vector<uint8_t> cases[] = {{}, {5}, bad_presence, trailing, short_retry, {1, 0}};
    for (const auto& record : cases)
        EXPECT_FALSE(decode_command(record)) << record.size();
}

TEST(NearbySequence, WrapsToOneNeverZero)
{
    EXPECT_EQ(next_sequence(0), 1u);
    EXPECT_EQ(next_sequence(41), 42u);
    EXPECT_EQ(next_sequence(std::numeric_limits<uint64_t>::max()), 1u);
}

TEST(NearbyModel, EachCommandTakesTheNextSequenceAndWaitsInTheOutbox)
{
    NearbyModel model;
    uint64_t a = model.post(Retry{id_of(1)});
    uint64_t b = model.post(Cancel{id_of(1)});
    EXPECT_EQ(b, a + 1);
    auto posted = model.take_posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].seq, a);
    EXPECT_TRUE(model.take_posted().empty());
    EXPECT_EQ(model.outbox().size(), 2u);
    model.apply_reply(a, ErrorReply{"off"});
    EXPECT_FALSE(model.awaits(a));
    EXPECT_TRUE(model.awaits(b));
}

TEST(NearbyModel, NoSecondRefreshWhileOneWaits)
{
    NearbyModel model;
    auto t0 = Clock::time_point{} + 100s;
    EXPECT_TRUE(model.poll(t0));
    EXPECT_FALSE(model.poll(t0 + 1s));
    EXPECT_FALSE(model.poll(t0 + 10s));  // the first is still unanswered
    uint64_t seq = model.outbox().front().seq;
    model.apply_reply(seq, StateReply{});
    EXPECT_TRUE(model.poll(t0 + 10s));
    EXPECT_EQ(model.next_refresh(), t0 + 12s);
    model.apply_reply(model.outbox().front().seq, StateReply{});
    EXPECT_FALSE(model.poll(t0 + 11s));  // answered, but not yet time
}

Transfer outgoing(TransferState state, unsigned percent = 0)
{
    return Transfer{id_of(9), Direction::Outgoing, "Report", "Laptop", state, percent};
}

TEST(NearbyModel, RepliesGiveTheirStatusTexts)
{
    struct Case {
        Command command;
        Reply reply;
        std::optional<std::string> status;
        bool failed;
    };
    const Case cases[] = {
        {SendItem{"/x/Report", id_of(1)}, TransferReply{outgoing(TransferState::Queued)}, "Nearby Send queued securely", false},
        {SendItem{"/x/Report", id_of(1)}, TransferReply{outgoing(TransferState::Failed)}, "Nearby Send failed: Report · retry available", true},
        {SendItem{"/x/Report", id_of(1)}, StateReply{}, "Nearby Send returned an unexpected response", true},
        {RefreshDevices{}, TransferReply{outgoing(TransferState::Queued)}, "Nearby Send returned an unexpected response", true},
        {Retry{id_of(9)}, ErrorReply{"radio off"}, "Nearby Send unavailable: radio off", true},
        {Retry{id_of(9)}, MessageReply{"busy"}, "Nearby Send: busy", false},
        {Retry{id_of(9)}, TransferReply{outgoing(TransferState::Queued)}, "Queued Report for Laptop", false},
        {Cancel{id_of(9)}, TransferReply{outgoing(TransferState::Cancelled)}, "Nearby Send cancelled: Report", false},
        {RefreshDevices{}, StateReply{false, {}, {}, {}, {outgoing(TransferState::Sending, 40)}}, "Sending Report · 40%", false},
        {RefreshDevices{}, StateReply{false, {}, {}, {}, {outgoing(TransferState::Failed)}}, "Nearby Send failed: Report · retry available", true},
        {RefreshDevices{}, StateReply{false, {}, {}, {}, {outgoing(TransferState::Completed, 100)}}, "Nearby Send completed: Report", false},
    };
    for (const auto& c : cases) {
        NearbyModel model;
        uint64_t seq = model.post(c.command);
        Applied applied = model.apply_reply(seq, c.reply);
        EXPECT_EQ(applied.status, c.status);
        EXPECT_EQ(applied.failed, c.failed) << *c.status;
    }
}

TEST(NearbyModel, StateRepliesOfferEachTransferOnceAndFailuresOnce)
{
    NearbyModel model;
    EXPECT_TRUE(model.loading());
    Offer offer{id_of(2), "Phone", "Photo.jpg", 10};
    StateReply state{false, {{"Laptop", id_of(1)}}, {{"Work", id_of(3), "/w"}}, {offer}, {outgoing(TransferState::Failed)}};
    Applied first = model.apply_reply(model.post(RefreshDevices{}), state);
    EXPECT_FALSE(model.loading());
    EXPECT_EQ(first.new_offers, std::vector<Offer>{offer});
    EXPECT_EQ(first.newly_failed.size(), 1u);
    Applied again = model.apply_reply(model.post(RefreshDevices{}), state);
    EXPECT_TRUE(again.new_offers.empty());
    EXPECT_TRUE(again.newly_failed.empty());
    // Once decided, a state read before the platform saw the decision does not bring it back.
    model.decided(Decide{id_of(3), true, id_of(2)});
    EXPECT_EQ(model.offer(id_of(2)), nullptr);
    EXPECT_EQ(model.remembered(), id_of(3));
    Applied stale = model.apply_reply(model.post(RefreshDevices{}), state);
    EXPECT_TRUE(stale.new_offers.empty());
    EXPECT_TRUE(model.offers().empty());
}

// Two offers arriving together and a failure each come up once, in order of arrival; what was
// shown still waits until it is decided, retried or cancelled, or the platform drops it.
TEST(NearbyModel, EverythingThatWaitsComesUpInTurnAndStaysListed)
{
    NearbyModel model;
    using Kind = Waiting::Kind;
    Offer photo{id_of(2), "Phone", "Photo.jpg", 10};
    Offer song{id_of(4), "Tablet", "Song.ogg", 20};
    StateReply state{false, {}, {{"Work", id_of(3), "/w"}}, {photo, song}, {outgoing(TransferState::Failed)}};
    model.apply_reply(model.post(RefreshDevices{}), state);
    const std::vector<Waiting> all{{Kind::Offer, id_of(2)}, {Kind::Offer, id_of(4)}, {Kind::Failed, id_of(9)}};
    EXPECT_EQ(model.waiting(), all);

    std::vector<Waiting> shown;
    while (auto next = model.next_unshown()) {
        shown.push_back(*next);
        model.mark_shown(next->transfer);
        model.apply_reply(model.post(RefreshDevices{}), state);  // the same state again brings nothing back
    }
    EXPECT_EQ(shown, all);
    EXPECT_EQ(model.waiting(), all) << "shown, but not answered";

    // A failure sent at once by the send's own answer comes up too.
    NearbyModel sending;
    sending.apply_reply(sending.post(SendItem{"/x/Report", id_of(1)}), TransferReply{outgoing(TransferState::Failed)});
    EXPECT_EQ(sending.next_unshown(), (Waiting{Kind::Failed, id_of(9)}));

    // Decided, retried or dropped by the platform: no longer waiting, and never shown late.
    model.decided(Decide{std::nullopt, false, id_of(2)});
    EXPECT_EQ(model.waiting(), (std::vector<Waiting>{{Kind::Offer, id_of(4)}, {Kind::Failed, id_of(9)}}));
    NearbyModel late;
    late.apply_reply(late.post(RefreshDevices{}), state);
    StateReply later{false, {}, {}, {song}, {outgoing(TransferState::Sending, 5)}};
    late.apply_reply(late.post(RefreshDevices{}), later);
    EXPECT_EQ(late.waiting(), (std::vector<Waiting>{{Kind::Offer, id_of(4)}}));
    EXPECT_EQ(late.next_unshown(), (Waiting{Kind::Offer, id_of(4)}));
    late.mark_shown(id_of(4));
    EXPECT_FALSE(late.next_unshown());
}

TEST(NearbyModel, RememberedDestinationIsOfferedFirst)
{
    NearbyModel model;
    StateReply state{false, {}, {{"A", id_of(1), "/a"}, {"B", id_of(2), "/b"}}, {}, {}};
    model.apply_reply(model.post(RefreshDevices{}), state);
    EXPECT_EQ(model.destination_choices().front().name, "A");
    model.decided(Decide{id_of(2), true, id_of(7)});
    EXPECT_EQ(model.destination_choices().front().name, "B");
}

TEST(NearbyModel, AnswersToNothingWaitingChangeNothing)
{
    NearbyModel model;
    Applied applied = model.apply_reply(77, StateReply{false, {{"Laptop", id_of(1)}}, {}, {}, {}});
    EXPECT_FALSE(applied.status);
    EXPECT_TRUE(model.devices().empty());
    EXPECT_TRUE(model.loading());
}

json state_with_offer(json item, json size = 5)
{
    return json{{"kind", "state"},
                {"offers", json::array({{{"transfer", std::string(32, 'a')}, {"sender", "Phone"}, {"item", item}, {"size", size}}})}};
}

TEST(NearbyReply, UnsafeOrMalformedRepliesAreRefused)
{
    const std::pair<json, std::string_view> cases[] = {
        {state_with_offer("../x"), "nearby offer has an item name that is not a single name"},
        {state_with_offer("/etc/x"), "nearby offer has an item name that is not a single name"},
        {state_with_offer("a/b"), "nearby offer has an item name that is not a single name"},
        {state_with_offer(".."), "nearby offer has an item name that is not a single name"},
        {state_with_offer(""), "nearby offer has an empty item name"},
        {state_with_offer(std::string(300, 'n')), "nearby offer has an item name longer than 255 bytes"},
        {state_with_offer("bad\xff"), "nearby offer has an item name that is not valid text"},
        {state_with_offer("ok", -1), "nearby reply has no whole number \"size\" from 0 to 9007199254740992"},
        {json{{"kind", "state"}, {"devices", json::array({{{"label", "L"}, {"id", "12"}}})}},
         "nearby reply has an \"id\" that is not 32 hexadecimal digits"},
        {json{{"kind", "state"}, {"destinations", json::array({{{"name", "W"}, {"id", std::string(32, 'b')}, {"path", "rel"}}})}},
         "nearby destination's folder is not an absolute path"},
        {json{{"kind", "transfer"}}, "nearby reply lacks its transfer"},
        {json{{"kind", "transfer"}, {"transfer", {{"id", std::string(32, 'c')}, {"direction", "outgoing"}, {"item", "x"}, {"device", "d"},
                                                  {"state", "sending"}, {"percent", 101}}}},
         "nearby reply has no whole number \"percent\" from 0 to 100"},
        {json{{"kind", "teleport"}}, "nearby reply of an unknown kind"},
        {json::array(), "a nearby reply is a JSON object"},
    };
    for (const auto& [reply, text] : cases) {
        auto decoded = decode_reply(reply);
        ASSERT_FALSE(decoded) << reply.dump();
        EXPECT_EQ(decoded.error(), text) << reply.dump();
    }
}

TEST(NearbyReply, EncodedRepliesReadBack)
{
    const Reply replies[] = {
        StateReply{true, {{"Laptop", id_of(1)}}, {{"Work", id_of(3), "/w/Shared"}}, {{id_of(2), "Phone", "Photo.jpg", 10}},
                   {outgoing(TransferState::Sending, 30)}},
        TransferReply{outgoing(TransferState::Completed, 100)},
        DecidedReply{},
        DecidedReply{Transfer{id_of(2), Direction::Incoming, "Photo.jpg", "Phone", TransferState::Queued, 0}},
        ErrorReply{"no radio"},
        MessageReply{"hello"},
    };
    for (const auto& reply : replies)
        EXPECT_EQ(decode_reply(reply_json(reply)), reply) << reply_json(reply).dump();
}

}
}
