/*
 * Checks the Nearby Send parts of an explorer window: the periodic refresh request, the device
 * menu, sending one entry, and replies to requests. It also covers the consent sheet for incoming
 * offers, the failure sheet, offers and failures waiting behind other sheets, and refusals for
 * stale targets. The window reaches the platform only through posted action requests.
 * take_action_requests hands out new ones, waiting_action_requests lists those still without a
 * reply, and action_reply answers one by its seq number. A refresh reply of kind state carries
 * devices, destinations, offers and transfers, which the window turns into menus, sheets, status
 * texts, resources and job results. Time moves only through frame, which syncs the window at a
 * fixed offset from t0, so refresh timing can be checked to the second.
 */
#include "window/explorer_window.hpp"
#include "command/resource_identity.hpp"
#include "kavo_testing/temp_tree.hpp"
#include "nearby_send/nearby_ids.hpp"

#include <gtest/gtest.h>

using files::app::ExplorerWindow;
using kavo_testing::TempTree;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
namespace nearby = files::nearby;

namespace {

// Each id is 32 copies of one character, a different character per role, so laptop, offer, sent
// transfer and work destination stay distinct when parsed.
const std::string k_laptop(32, '1');
const std::string k_offer(32, 'a');
const std::string k_sent(32, 'b');
const std::string k_work(32, 'd');

class ExplorerNearby : public ::testing::Test {
protected:
    ExplorerNearby()
    {
        tree.file("report.txt", "hello");
        tree.file("notes.txt");
        tree.folder("work");
        // The window is given t0, the same base that frame adds to, so frame(0s) is its first
        // frame.
        explorer = ExplorerWindow::create(std::nullopt, tree.path("") , t0);
    }
    void frame(kavo_ui::Clock::duration after)
    {
        static const kavo_ui::Theme theme = kavo_ui::shot_theme();
        explorer->sync({t0 + after, theme});
    }
    // Wraps action, payload and arguments in an ActionInvocation and returns the window's result
    // or its error text.
    std::expected<Json, std::string> invoke(std::string action, Json payload, Json args = Json::object())
    {
        return explorer->invoke(kavo_ui::ActionInvocation{std::move(action), 2, std::move(payload), std::move(args)});
    }
    // Answers the refresh that waits with this state.
    void answer_refresh(Json state)
    {
        for (const auto& r : explorer->waiting_action_requests())
            if (r["command"]["name"] == "refresh") {
                state["kind"] = "state";
                auto taken = explorer->action_reply(r["seq"], state);
                ASSERT_TRUE(taken) << taken.error();
                return;
            }
        FAIL() << "no refresh waits";
    }
    // One device, one destination at the tree's work folder, one incoming offer from Phone, and
    // one outgoing send of report.txt that has failed.
    Json offered_state()
    {
        return Json{{"devices", Json::array({{{"label", "Laptop"}, {"id", k_laptop}}})},
                    {"destinations", Json::array({{{"name", "Work"}, {"id", k_work}, {"path", tree.path("work").native()}}})},
                    {"offers", Json::array({{{"transfer", k_offer}, {"sender", "Phone"}, {"item", "Photo.jpg"}, {"size", 12}}})},
                    {"transfers", Json::array({{{"id", k_sent}, {"direction", "outgoing"}, {"item", "report.txt"}, {"device", "Laptop"},
                                                {"state", "failed"}}})}};
    }
    // Returns the identity the window gives the named entry, or an empty string if no entry has
    // that name.
    std::string identity(const std::string& name)
    {
        for (const auto& e : explorer->pane().folder().entries())
            if (e.name == name)
                return files::app::entry_identity(e);
        return {};
    }
    // Clears the selection, then toggles each entry whose name is listed.
    void select(std::initializer_list<std::string> names)
    {
        explorer->pane().folder().selection().clear();
        for (const auto& name : names)
            for (size_t i = 0; i < explorer->pane().folder().entries().size(); ++i)
                if (explorer->pane().folder().entries()[i].name == name)
                    explorer->pane().folder().selection().toggle(i);
    }
    // Reads the labels of the device submenu from the current menu state.
    std::vector<std::string> device_menu()
    {
        std::vector<std::string> out;
        auto state = explorer->menus().menu_state();
        for (const auto& item : state.nearby_devices.value())
            out.push_back(item.label);
        return out;
    }

    kavo_ui::Clock::time_point t0 = kavo_ui::Clock::time_point{} + 1000s;
    TempTree tree;
    std::unique_ptr<ExplorerWindow> explorer;
};

TEST_F(ExplorerNearby, RefreshesEveryTwoSecondsButNeverTwiceAtOnce)
{
    frame(0s);
    // The first frame posts exactly one refresh, addressed to the app, with command kind 0 and
    // record "00".
    auto posted = explorer->take_action_requests();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["app"], "so.kavo.file-explorer");
    EXPECT_EQ(posted[0]["command"]["kind"], 0);
    EXPECT_EQ(posted[0]["command"]["record"], "00");
    // Five seconds later nothing new is posted, because the first refresh still has no reply and a
    // second must not go out alongside it.
    frame(5s);
    EXPECT_TRUE(explorer->take_action_requests().empty()) << "the first refresh still waits";
    EXPECT_EQ(explorer->waiting_action_requests().size(), 1u);
    answer_refresh(Json::object());
    // The answer is applied first; its time having come long ago, the next refresh goes out at once.
    frame(5s);
    // The second refresh takes seq 2, the next number after the first request.
    posted = explorer->take_action_requests();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["seq"], 2);
    answer_refresh(Json::object());
    // The second refresh went out at 5s, so at 6s two seconds have not passed; at 7s the third one
    // goes out.
    frame(6s);
    EXPECT_TRUE(explorer->take_action_requests().empty()) << "answered, but two seconds have not passed";
    frame(7s);
    EXPECT_EQ(explorer->take_action_requests().size(), 1u);
}

TEST_F(ExplorerNearby, DeviceMenuSaysLoadingNoneOrChoose)
{
    frame(0s);
    // Before any reply the menu shows a loading line, an empty device list gives a none line, and
    // one device gives a heading plus one send entry.
    EXPECT_EQ(device_menu(), std::vector<std::string>{"Looking for nearby devices…"});
    answer_refresh(Json{{"devices", Json::array()}});
    frame(1s);
    EXPECT_EQ(device_menu(), std::vector<std::string>{"No nearby devices are online"});
    // By 3s two seconds have passed since the refresh at 0s, so a new refresh is posted and waits
    // for the reply that follows.
    frame(3s);
    answer_refresh(offered_state());
    frame(3s);
    EXPECT_EQ(device_menu(), (std::vector<std::string>{"Choose a device", "Send to Laptop"}));
}

TEST_F(ExplorerNearby, SendPostsOneCommandForOneItemOnly)
{
    frame(0s);
    answer_refresh(offered_state());
    // The offer in the state opens a consent sheet. Draining the requests and closing the sheet
    // leaves only the send to observe.
    frame(0s);
    explorer->take_action_requests();
    explorer->menus().close_sheet();

    select({"report.txt", "notes.txt"});
    // With two entries selected, send is refused with a status text and posts nothing.
    explorer->controllers().nearby.send(explorer->pane().folder().selection().selected(), *nearby::parse_id(k_laptop));
    EXPECT_EQ(explorer->status().message(), "Select one file or folder to send.");
    EXPECT_TRUE(explorer->take_action_requests().empty());

    // The action names the entry by its identity and the device by its id.
    auto sent = invoke("files.nearby-send", Json{{"entry", identity("report.txt")}, {"device", k_laptop}});
    ASSERT_TRUE(sent) << sent.error();
    auto job = explorer->invoke_job();
    ASSERT_TRUE(job) << "the invoke waits for the transfer";
    EXPECT_EQ(explorer->status().message(), "Preparing a secure Nearby Send…");
    auto posted = explorer->take_action_requests();
    ASSERT_EQ(posted.size(), 1u);
    // The posted command decodes to SendItem with the entry's full path and the parsed device id.
    auto command = nearby::command_from_json(posted[0]["command"]);
    ASSERT_TRUE(command);
    auto* send = std::get_if<nearby::SendItem>(&*command);
    ASSERT_TRUE(send);
    EXPECT_EQ(send->item, tree.path("report.txt"));
    EXPECT_EQ(send->device, *nearby::parse_id(k_laptop));

    // A reply of kind transfer reports the send as queued, and the next frame puts that in the
    // status.
    Json queued{{"kind", "transfer"},
                {"transfer", {{"id", k_sent}, {"direction", "outgoing"}, {"item", "report.txt"}, {"device", "Laptop"}, {"state", "queued"}}}};
    ASSERT_TRUE(explorer->action_reply(posted[0]["seq"], queued));
    frame(1s);
    EXPECT_EQ(explorer->status().message(), "Nearby Send queued securely");
    EXPECT_FALSE(explorer->job_end(*job)) << "the transfer has not ended yet";

    // Its failure reaches the invoker under the nearby result id.
    frame(3s);
    // The offer is removed so no consent sheet comes first; the transfer in the state is already
    // failed, so the waiting job ends as failed, with the nearby failure id and message.
    Json failed = offered_state();
    failed["offers"] = Json::array();
    answer_refresh(failed);
    frame(3s);
    auto end = explorer->job_end(*job);
    ASSERT_TRUE(end && *end);
    EXPECT_TRUE((*end)->failed);
    EXPECT_EQ((*end)->result, Json({{"id", "files.nearby_send_failed"}, {"message", "Nearby Send failed: report.txt · retry available"}}));
}

TEST_F(ExplorerNearby, RepliesToNothingOrMalformedAreRefused)
{
    frame(0s);
    // Takes the seq of the waiting refresh; seq + 7 matches no request, so that reply is refused.
    uint64_t seq = explorer->waiting_action_requests().front()["seq"];
    auto unknown = explorer->action_reply(seq + 7, Json{{"kind", "state"}});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "no request " + std::to_string(seq + 7) + " awaits a reply");
    Json unsafe = offered_state();
    unsafe["kind"] = "state";
    // An item name with a path part makes the whole reply refused, so the refresh stays in the
    // waiting list.
    unsafe["offers"][0]["item"] = "../x";
    auto refused = explorer->action_reply(seq, unsafe);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "nearby offer has an item name that is not a single name");
    EXPECT_EQ(explorer->waiting_action_requests().size(), 1u) << "the refresh still waits for a usable answer";
}

TEST_F(ExplorerNearby, OfferOpensTheConsentSheetAndPublishesItsChoices)
{
    frame(0s);
    answer_refresh(offered_state());
    frame(0s);
    ASSERT_TRUE(explorer->menus().sheet());
    // The failure of the earlier send waits while the offer's sheet is open (it comes up below).
    EXPECT_EQ(explorer->menus().sheet()->title, "Nearby Send from Phone");
    EXPECT_EQ(explorer->menus().sheet()->summary, "Incoming: Photo.jpg");
    EXPECT_NE(std::find(explorer->menus().sheet()->details.begin(), explorer->menus().sheet()->details.end(),
                        "Nothing is saved until you accept this exact transfer."),
              explorer->menus().sheet()->details.end());

    // The accept operation is named after the destination's locator. The test looks for it among
    // the actions of the resource whose id is built from the offer's transfer locator.
    std::string accept = "accept-" + nearby::locator(nearby::LocatorKind::Destination, *nearby::parse_id(k_work));
    bool found = false;
    for (const auto& r : explorer->resources())
        if (r["type"] == "files.nearby-transfer" && r["id"] == "nearby-transfer:" + nearby::locator(nearby::LocatorKind::Transfer, *nearby::parse_id(k_offer)))
            for (const auto& a : r["actions"])
                if (a["operation"] == accept) {
                    found = true;
                    EXPECT_EQ(a["action"], "files.nearby-decide");
                    EXPECT_EQ(a["label"], "Save to Work");
                }
    EXPECT_TRUE(found);

    // Confirming takes the first choice, saving to Work with the flag false, and posts that
    // decision.
    explorer->menus().confirm_sheet();
    EXPECT_EQ(explorer->status().message(), "Nearby Send accepted");
    auto posted = explorer->take_action_requests();
    ASSERT_FALSE(posted.empty());
    auto command = nearby::command_from_json(posted.back()["command"]);
    ASSERT_TRUE(command);
    EXPECT_EQ(*command, nearby::Command(nearby::Decide{*nearby::parse_id(k_work), false, *nearby::parse_id(k_offer)}));

    // The failure that waited behind the offer comes up once its sheet has closed.
    frame(1s);
    ASSERT_TRUE(explorer->menus().sheet());
    EXPECT_EQ(explorer->menus().sheet()->title, "Nearby Send failed");
    EXPECT_EQ(explorer->menus().sheet()->summary, "Nearby Send failed: report.txt · retry available");
}

TEST_F(ExplorerNearby, TheConsentSheetChoosesADestinationByKeyAndDeclinesByItsSecondButton)
{
    frame(0s);
    Json two = offered_state();
    // A second destination, Home, at the tree root makes four choices: a plain save and a save
    // remembered for the session, for each destination.
    two["destinations"].push_back({{"name", "Home"}, {"id", std::string(32, 'e')}, {"path", tree.path("").native()}});
    answer_refresh(two);
    frame(0s);
    ASSERT_TRUE(explorer->menus().sheet());
    std::vector<std::string> options;
    for (const auto& c : explorer->menus().sheet()->choices)
        options.push_back(c.label);
    EXPECT_EQ(options, (std::vector<std::string>{"Save to Work", "Save to Work and remember for this session", "Save to Home",
                                                  "Save to Home and remember for this session"}));
    auto key = [&](kavo_ui::Key k) {
        kavo_ui::KeyEvent event;
        event.key = k;
        explorer->handle_event(event);
    };
    // Four Downs from the first choice stop at the last, index 3, and one Up gives 2, the plain
    // "Save to Home" that Enter then posts.
    key(kavo_ui::Key::Down);
    key(kavo_ui::Key::Down);
    key(kavo_ui::Key::Down);
    key(kavo_ui::Key::Down);  // stays on the last option
    key(kavo_ui::Key::Up);
    EXPECT_EQ(explorer->menus().sheet_choice(), 2u);
    key(kavo_ui::Key::Enter);
    auto posted = explorer->take_action_requests();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(nearby::command_from_json(posted.back()["command"]),
              nearby::Command(nearby::Decide{*nearby::parse_id(std::string(32, 'e')), false, *nearby::parse_id(k_offer)}));

    // A send that fails opens its sheet; the sheet's second button cancels the transfer.
    Json state = offered_state();
    state["offers"] = Json::array();
    // Each pass posts a refresh two seconds after the last one went out, then applies a reply that
    // moves the transfer first to sending and then to failed.
    for (const char* step : {"sending", "failed"}) {
        frame(step[0] == 's' ? 3s : 6s);
        state["transfers"][0]["state"] = step;
        state["transfers"][0]["percent"] = 10;
        answer_refresh(state);
        frame(step[0] == 's' ? 3s : 6s);
    }
    ASSERT_TRUE(explorer->menus().sheet());
    EXPECT_EQ(explorer->menus().sheet()->title, "Nearby Send failed");
    // Dismissing the failure sheet cancels the transfer, using its id.
    explorer->menus().dismiss_sheet();
    EXPECT_EQ(explorer->status().message(), "Nearby Send cancelled");
    posted = explorer->take_action_requests();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(nearby::command_from_json(posted.back()["command"]), nearby::Command(nearby::Cancel{*nearby::parse_id(k_sent)}));
}

TEST_F(ExplorerNearby, DecliningFromTheSheetPostsADecisionWithoutDestination)
{
    frame(0s);
    answer_refresh(offered_state());
    frame(0s);
    ASSERT_TRUE(explorer->menus().sheet());
    // Dismissing the consent sheet declines the offer, so the decision carries no destination.
    explorer->menus().dismiss_sheet();
    EXPECT_EQ(explorer->status().message(), "Nearby Send declined");
    auto posted = explorer->take_action_requests();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(nearby::command_from_json(posted.back()["command"]), nearby::Command(nearby::Decide{std::nullopt, false, *nearby::parse_id(k_offer)}));
}

// Nothing that waits for an answer is lost: offers arriving together and a failure come up one
// after the other, also behind a sheet of another kind; one closed with Escape stays in the main
// menu and on its resource, from where its sheet comes back; one the platform dropped goes.
TEST_F(ExplorerNearby, OffersAndFailuresWaitTheirTurnAndStayReachable)
{
    static const kavo_ui::Theme theme = kavo_ui::shot_theme();
    // The window is laid out at a fixed size before any sheet or menu is opened on it.
    explorer->layout({0, 0, 1200, 720}, theme);
    frame(0s);
    // The shortcuts sheet is open before the two offers arrive, so they must wait behind it.
    explorer->menus().open_sheet(files::app::shortcuts_sheet());
    Json state = offered_state();
    const std::string k_song(32, 'c');
    state["offers"].push_back({{"transfer", k_song}, {"sender", "Tablet"}, {"item", "Song.ogg"}, {"size", 7}});
    answer_refresh(state);
    frame(0s);
    ASSERT_TRUE(explorer->menus().sheet());
    EXPECT_EQ(explorer->menus().sheet()->title, files::app::shortcuts_sheet().title) << "nothing pushes an open sheet aside";

    // Each key is followed by a frame at 1s, so the next queued sheet can come up before the
    // following key.
    auto key = [&](kavo_ui::Key k) {
        kavo_ui::KeyEvent event;
        event.key = k;
        explorer->handle_event(event);
        frame(1s);
    };
    std::vector<std::string> titles;
    // Escape closes each sheet in turn, with at most four rounds, one per expected sheet.
    for (int i = 0; i < 4 && explorer->menus().sheet(); ++i) {
        titles.push_back(explorer->menus().sheet()->title);
        key(kavo_ui::Key::Escape);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{files::app::shortcuts_sheet().title, "Nearby Send from Phone", "Nearby Send from Tablet",
                                                "Nearby Send failed"}));
    EXPECT_FALSE(explorer->menus().sheet()) << "each came up once";
    for (const auto& posted : explorer->take_action_requests())
        EXPECT_NE(posted["command"]["name"], "decide") << "Escape decides nothing";

    // The main menu lists what waits; choosing an entry brings its sheet back.
    explorer->menus().open_main_menu({10, 10});
    ASSERT_FALSE(explorer->menus().menu().items().empty());
    // The first main-menu item counts what waits: the two offers and the failed send.
    const auto& waiting = explorer->menus().menu().items().front();
    EXPECT_EQ(waiting.label, "Nearby Send: 3 items wait");
    std::vector<std::string> listed;
    for (const auto& item : waiting.submenu)
        listed.push_back(item.label);
    EXPECT_EQ(listed, (std::vector<std::string>{"Photo.jpg from Phone", "Song.ogg from Tablet", "report.txt to Laptop failed"}));
    // This key path reaches the second entry of the waiting submenu, the Tablet offer, and Enter
    // reopens its sheet.
    key(kavo_ui::Key::Down);
    key(kavo_ui::Key::Right);
    key(kavo_ui::Key::Down);
    key(kavo_ui::Key::Enter);
    ASSERT_TRUE(explorer->menus().sheet());
    EXPECT_EQ(explorer->menus().sheet()->title, "Nearby Send from Tablet");

    // And so does the transfer's resource, for scripts and the platform.
    auto shown = invoke("files.nearby-show", Json{{"transfer", k_offer}});
    ASSERT_TRUE(shown) << shown.error();
    EXPECT_EQ(explorer->menus().sheet()->title, "Nearby Send from Phone");

    // The platform dropped the offer on the open sheet, and the failure was retried elsewhere:
    // the sheet closes and neither is listed any more.
    state["offers"] = Json::array({state["offers"][1]});
    // The sent transfer is no longer failed, so it stops waiting, and only the Tablet offer is
    // left; the Phone offer whose sheet is open is dropped.
    state["transfers"][0]["state"] = "sending";
    frame(3s);
    answer_refresh(state);
    frame(3s);
    EXPECT_FALSE(explorer->menus().sheet());
    // A dropped offer and a transfer that is no longer failed are refused with different texts.
    auto gone = invoke("files.nearby-show", Json{{"transfer", k_offer}});
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "nearby transfer is no longer available");
    auto not_failed = invoke("files.nearby-show", Json{{"transfer", k_sent}});
    ASSERT_FALSE(not_failed);
    EXPECT_EQ(not_failed.error(), "nearby transfer no longer waits for an answer");
    explorer->menus().open_main_menu({10, 10});
    EXPECT_EQ(explorer->menus().menu().items().front().label, "Nearby Send: 1 item waits");
}

TEST_F(ExplorerNearby, StaleTargetsAreRefusedWithTheirTexts)
{
    frame(0s);
    answer_refresh(offered_state());
    frame(0s);
    explorer->menus().close_sheet();
    const Json decide_offer{{"transfer", k_offer}, {"destination", k_work}};
    // Each case gives an action, a payload pointing at a missing or wrong-kind target, and the
    // exact error text expected.
    struct Case {
        const char* action;
        Json payload;
        const char* error;
    };
    const Case cases[] = {
        {"files.nearby-send", Json{{"entry", identity("report.txt")}, {"device", std::string(32, '9')}}, "nearby device is no longer available"},
        {"files.nearby-decide", Json{{"transfer", std::string(32, '9')}, {"destination", k_work}}, "nearby transfer is no longer available"},
        {"files.nearby-decide", Json{{"transfer", k_sent}, {"destination", k_work}}, "nearby transfer no longer awaits a receiver decision"},
        {"files.nearby-decide", Json{{"transfer", k_offer}, {"destination", std::string(32, '9')}}, "nearby destination is no longer available"},
        {"files.nearby-retry", Json{{"transfer", k_offer}}, "nearby transfer is not retryable"},
        {"files.nearby-cancel", Json{{"transfer", std::string(32, '9')}}, "nearby transfer is not cancellable"},
    };
    for (const auto& c : cases) {
        auto result = invoke(c.action, c.payload);
        ASSERT_FALSE(result) << c.action << " " << c.payload.dump();
        EXPECT_EQ(result.error(), c.error) << c.payload.dump();
    }
    // A destination whose folder disappeared is gone, whatever the platform last said.
    std::filesystem::remove(tree.path("work"));
    auto gone = invoke("files.nearby-decide", decide_offer);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "nearby destination is no longer available");
    explorer->take_action_requests();

    // Retrying the failed send and declining the offer both succeed; a second decline then finds
    // the offer gone.
    ASSERT_TRUE(invoke("files.nearby-retry", Json{{"transfer", k_sent}}));
    EXPECT_EQ(explorer->status().message(), "Retrying Nearby Send…");
    ASSERT_TRUE(invoke("files.nearby-decide", Json{{"transfer", k_offer}, {"destination", nullptr}}));
    EXPECT_EQ(explorer->status().message(), "Nearby Send declined");
    auto again = invoke("files.nearby-decide", Json{{"transfer", k_offer}, {"destination", nullptr}});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "nearby transfer is no longer available");
    // After the drain, only the retry and the first decline were posted, with consecutive seq
    // numbers; the repeated decline posted nothing.
    auto posted = explorer->take_action_requests();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1]["seq"].get<uint64_t>(), posted[0]["seq"].get<uint64_t>() + 1);
}

}
