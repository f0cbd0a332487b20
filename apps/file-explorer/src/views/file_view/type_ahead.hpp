#pragma once

#include "model/directory_entry.hpp"

#include "kavo_ui/widget.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace files::views {

// Typing letters in the file view moves the focus to the next entry whose name starts with
// them. Letters typed within a short pause add to what is sought; after the pause a new search
// begins. Typing one letter again and again steps through the entries that start with it.
class TypeAhead {
public:
    static constexpr auto k_pause = std::chrono::milliseconds(1000);

    // The entry to focus for the typed text, if any entry matches.
    std::optional<size_t> type(std::string_view text, kavo_ui::Clock::time_point now, const model::EntryList& entries,
                               std::optional<size_t> focused);
    void reset() { m_typed.clear(); }
    // Whether a name is being typed: a space then belongs to the name.
    bool typing(kavo_ui::Clock::time_point now) const { return !m_typed.empty() && now - m_last <= k_pause; }

private:
    std::string m_typed;  // lower-cased
    kavo_ui::Clock::time_point m_last{};
};

}
