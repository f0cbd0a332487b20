#include "command/command.hpp"


namespace files::app {

bool changes_files(const Command& command)
{
    if (auto* entry = std::get_if<cmd::EntryAction>(&command)) {
        switch (entry->op) {
        case cmd::EntryOp::Properties:
        case cmd::EntryOp::Copy:
        case cmd::EntryOp::Sharing:
        case cmd::EntryOp::History:
        case cmd::EntryOp::Availability:
        case cmd::EntryOp::Extract:  // writes next to the archive, outside it
        case cmd::EntryOp::SendNearby: return false;
        default: return true;
        }
    }
    return std::holds_alternative<cmd::NewFolder>(command) || std::holds_alternative<cmd::Paste>(command)
        || std::holds_alternative<cmd::NewFromTemplate>(command)
        || std::holds_alternative<cmd::RenameEntry>(command) || std::holds_alternative<cmd::EmptyTrash>(command)
        || std::holds_alternative<cmd::UndoTrash>(command) || std::holds_alternative<cmd::RecoverLeftovers>(command);
}

bool acts_on_local_items(const Command& command)
{
    if (auto* entry = std::get_if<cmd::EntryAction>(&command))
        return entry->op != cmd::EntryOp::Open;
    return std::holds_alternative<cmd::OpenTerminal>(command);
}

bool refused_in_trash(const Command& command)
{
    if (auto* entry = std::get_if<cmd::EntryAction>(&command)) {
        switch (entry->op) {
        case cmd::EntryOp::Restore:
        case cmd::EntryOp::Trash:  // inside the Trash it asks to delete permanently
        case cmd::EntryOp::Purge:
        case cmd::EntryOp::Properties:
        case cmd::EntryOp::Copy: return false;
        default: return true;  // extracting, compressing and moving would all write there
        }
    }
    return std::holds_alternative<cmd::NewFolder>(command) || std::holds_alternative<cmd::Paste>(command)
        || std::holds_alternative<cmd::NewFromTemplate>(command) || std::holds_alternative<cmd::RenameEntry>(command);
}

}
