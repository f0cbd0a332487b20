#include "window/rename_controller.hpp"

#include "fileops/names.hpp"
#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"
#include "kavo_services/utf8_edit.hpp"
#include "kavo_ui/text_edit_names.hpp"

namespace files::app {

using namespace kavo_ui;

RenameController::RenameController() : m_input("files.rename_input", i18n::t("files-new-name-placeholder")) {}

void RenameController::open(const model::DirectoryEntry& entry)
{
    m_target = entry.path;
    m_input.set_text(entry.name);
    m_input.begin_edit();
    // Typing replaces the name and keeps the extension, so the kind of file stays.
    auto selection = rename_selection(m_input.text(), entry.is_folder);
    m_input.select(selection.start(), selection.end());
    bool raw_text = kavo_services::is_valid_utf8(entry.path.filename().native());
    m_input.set_hint(raw_text ? std::string() : i18n::t("files-rename-not-text"));
}

void RenameController::close()
{
    m_target.reset();
    m_input.end_edit();
}

std::optional<size_t> RenameController::index(const model::FolderModel& folder) const
{
    return m_target ? folder.index_of(*m_target) : std::nullopt;
}

std::optional<RenameController::Request> RenameController::request(const model::FolderModel& folder) const
{
    auto at = index(folder);
    if (!at)
        return std::nullopt;
    const auto& entry = folder.entries()[*at];
    std::string text = m_input.text();
    auto trimmed = fileops::validate_item_name(text);
    // The unchanged name (blanks around it included) touches nothing and says nothing.
    if (trimmed && *trimmed == entry.name)
        return std::nullopt;
    // A name that holds bytes that are not text was shown with replacement characters; what
    // the user did not edit keeps its bytes.
    const std::string raw = entry.path.filename().native();
    if (!kavo_services::is_valid_utf8(raw))
        text = kavo_services::apply_text_edit(raw, text);
    return Request{entry.path, std::move(text)};
}

Outcome RenameController::perform(const Request& request)
{
    auto renamed = fileops::rename_item(request.path, request.name);
    if (!renamed)
        return Outcome{false, std::nullopt, std::nullopt, i18n::t_args("files-rename-failed", {i18n::arg("error", renamed.error())}), {}, true};
    Outcome outcome{true, *renamed, std::nullopt, i18n::t("files-renamed")};
    if (*renamed != request.path)
        outcome.operation = jobs::Operation{jobs::OperationKind::Rename, {{request.path, *renamed}}, {}, {}, {}, {}};
    return outcome;
}

Outcome RenameController::commit(const model::FolderModel& folder)
{
    auto wanted = request(folder);
    if (!wanted || (m_defer && m_defer(*wanted))) {
        close();
        return {};
    }
    Outcome outcome = perform(*wanted);
    if (!outcome.failed)
        close();
    return outcome;
}

RenameController::Handled RenameController::handle_event(const Event& e, const model::FolderModel& folder)
{
    if (auto* pointer = std::get_if<PointerEvent>(&e)) {
        // A press elsewhere commits what was typed, as leaving the field does.
        if (pointer->action == PointerAction::Down && !m_input.bounds().contains(pointer->position))
            return {EventResult::Ignored, commit(folder)};
        if (!m_input.bounds().contains(pointer->position))
            return {EventResult::Ignored, std::nullopt};
    }
    EventResult handled = m_input.handle_event(e);
    // Plain characters are typed into the field, not run as bindings.
    if (auto* key = std::get_if<KeyEvent>(&e); key && handled == EventResult::Ignored && key->key == Key::Character
        && !key->modifiers.primary && !key->modifiers.alt)
        return {EventResult::Ignored, std::nullopt};
    std::optional<Outcome> outcome;
    while (auto done = m_input.take_outcome()) {
        if (*done == TextInput::Outcome::Submitted)
            outcome = commit(folder);
        else if (*done == TextInput::Outcome::Cancelled)
            close();
    }
    return {std::holds_alternative<PointerEvent>(e) ? handled : EventResult::Handled, std::move(outcome)};
}

}
