#pragma once

#include "command/sheet.hpp"
#include "controllers/controller_host.hpp"
#include "nearby_send/nearby_model.hpp"

#include "kavo_actions/actions.hpp"
#include "kavo_ui/context_menu.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace files::app {

// The context menu's command that sends the selected file to a nearby device; the device's id
// follows.
inline constexpr std::string_view k_nearby_send_prefix = "nearby-send:";

// Nearby Send on the window's side: the platform's nearby state as last refreshed, the commands
// posted to it over the action channel and their replies, the sheets that ask about offers and
// failed transfers, the menus and published actions, and the invokes that wait for a transfer.
//
// The window hands it each frame and each action-channel call; everything it shows goes through
// the host. Replies taken from the channel wait for the next frame, where they are applied.
class NearbyController {
public:
    using MenuItems = std::vector<kavo_ui::ContextMenu::Item>;
    using Invoked = std::expected<kavo_actions::Json, std::string>;

    explicit NearbyController(ControllerHost& host);

    const nearby::NearbyModel& model() const { return m_model; }

    // The frame's step: the replies taken since the last frame are applied, the next offer or
    // failure that waits comes up when `sheet_may_open` says nothing else holds the window, and
    // the devices are refreshed when their time has come.
    void sync(nearby::Clock::time_point now, const std::function<bool()>& sheet_may_open);
    // The next refresh, unless one still waits for its answer.
    std::optional<nearby::Clock::time_point> next_deadline() const;

    // The action channel: the requests posted since the last take, those still unanswered, and
    // a reply to one of them (kept for the next frame).
    std::vector<nlohmann::ordered_json> take_action_requests();
    std::vector<nlohmann::ordered_json> waiting_action_requests() const;
    std::expected<void, std::string> action_reply(uint64_t seq, const nlohmann::ordered_json& reply);

    // Sends the one entry of the shown folder at `indices` to a device; a failure status for
    // anything but one entry.
    void send(const std::vector<size_t>& indices, const nearby::NearbyId& device);
    // Accepts an offer into a destination (remembered for the session when asked), or declines
    // it without one.
    std::expected<void, std::string> decide(const nearby::NearbyId& transfer, std::optional<nearby::NearbyId> destination, bool remember);
    std::expected<void, std::string> retry(const nearby::NearbyId& transfer);
    std::expected<void, std::string> cancel(const nearby::NearbyId& transfer);

    // The device picker: loading, no devices, or one item per device.
    MenuItems device_items() const;
    // The main menu's way back to the offers and failed transfers that wait; nothing when none
    // does.
    MenuItems waiting_items() const;
    // Runs a menu command of the device picker or of the waiting items; false for any other.
    bool run_menu_command(const std::string& command);
    // Carries out the confirm or dismiss action of a nearby sheet; false for any other kind.
    bool run_sheet_action(const ConfirmAction& action);

    // The published resources of the offers and transfers, and the send actions of one entry.
    void add_resources(std::vector<kavo_actions::Resource>& out) const;
    void add_send_actions(kavo_actions::Resource& entry, const std::string& identity) const;
    // The published actions "files.nearby-*".
    Invoked invoke(const std::string& action, const kavo_actions::Json& payload, const kavo_actions::ActionArgs& args);

private:
    void apply_replies(const std::function<bool()>& sheet_may_open);
    // Answers the invokes whose transfer has ended, or whose send the platform answered without
    // one.
    void settle_invokes(uint64_t seq, const nearby::Reply& reply, const nearby::Applied& applied);
    void show_waiting(const nearby::Waiting& item);
    std::expected<void, std::string> show_waiting_sheet(const nearby::NearbyId& transfer);
    void show_offer(const nearby::Offer& offer);
    void show_failure(const nearby::Transfer& transfer);
    void close_sheet_of(const nearby::NearbyId& transfer);
    Invoked invoke_send(const kavo_actions::Json& payload);
    Invoked invoke_decide(const std::optional<nearby::NearbyId>& transfer, const kavo_actions::Json& payload,
                          const kavo_actions::ActionArgs& args);
    std::vector<nlohmann::ordered_json> requests_of(const std::vector<nearby::Posted>& posted) const;

    ControllerHost& m_host;
    nearby::NearbyModel m_model;
    // Replies taken from the action channel, applied in the next frame.
    std::vector<std::pair<uint64_t, nearby::Reply>> m_replies;
};

}
