#pragma once

#include "kavo_services/unique_fd.hpp"

#include <string_view>

namespace kavo_ui::automation {

using kavo_services::UniqueFd;

// A non-blocking eventfd used as a level-triggered flag: readable from signal() until clear().
UniqueFd make_event();
void signal_event(int event_fd);
void clear_event(int event_fd);

bool is_readable(int fd);

// Writes all of data to a non-blocking socket; false when the peer is gone. A peer that stops
// reading holds the writer back only until stop_fd becomes readable, and then for a short grace
// period, so that shutting down never waits on a client.
bool send_all(int socket_fd, std::string_view data, int stop_fd);

}
