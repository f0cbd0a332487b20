#pragma once

#include "collab/checked_history.hpp"
#include "model/directory_entry.hpp"

#include "kavo_ui/history_mode.hpp"

#include <memory>

namespace files::app {

// What Files offers the desktop's history mode: one subject, the selected file.
const kavo_ui::HistoryRegistration& history_registration();
inline constexpr std::string_view k_history_subject = "selected-file";

// The history operations over the platform's attributes of the targeted file: pages of its
// history (the published projection when the platform serves no pages), previews of recorded
// content, and the checked restore.
kavo_ui::FileHistoryOperations file_history_operations();

// The history mode's texts for an entry, from the catalog.
kavo_ui::HistoryTexts history_texts(const model::DirectoryEntry& entry);

// The history as the history mode lists it, newest first: from a page of the platform's reads,
// or from the projection. `current` is the version the file shows now, when known.
kavo_ui::HistoryPage history_page_items(const collab::HistoryProjection& projection, std::optional<collab::Uuid> current);

// The toolkit's words for a checked outcome, and for an intent still being applied.
kavo_ui::HistoryRestoreResult restore_result(const collab::CheckedHistoryOutcomeV1& outcome, const collab::Uuid& intent);

}
