/*
 * Maps operation names to Operation values and back, and runs one request: it opens the account,
 * defaults the target to the account's root, calls the matching remote function, and records the
 * outcome and the affected folder in a RemoteResult.
 */
#include "remote/remote_operation.hpp"

#include "remote/dav_client.hpp"

namespace files::remote {

namespace {

// Listed in Operation's order: both lookups below rely on an index being equal to the enum value,
// so Rename (2) is "rename".
constexpr std::string_view k_names[] = {"browse", "create-folder", "rename", "delete", "download"};

}

std::string_view operation_name(Operation operation) { return k_names[size_t(operation)]; }

// Only an exact match counts, so a differently spelled or cased name gives nothing.
std::optional<Operation> operation_from_name(std::string_view name)
{
    for (size_t i = 0; i < std::size(k_names); ++i)
        if (k_names[i] == name)
            return Operation(i);
    return std::nullopt;
}

// When both fields have failed, the listing's error is the one reported.
std::optional<RemoteError> RemoteResult::error() const
{
    if (!entries)
        return entries.error();
    if (!text)
        return text.error();
    return std::nullopt;
}

RemoteResult run_remote_operation(RemoteRequest request)
{
    // entries and text start out successful (an empty vector and an empty string), so only the
    // field an operation assigns can carry a failure.
    RemoteResult result{.request = request, .folder = std::nullopt};
    auto client = open_remote_account(request.account);
    if (!client) {
        // An account that does not open fails through text and leaves folder empty.
        result.text = std::unexpected(client.error());
        return result;
    }
    RemoteUrl target = request.target.value_or(client->root);
    switch (request.operation) {
    case Operation::Browse:
        result.folder = target.as_collection();
        result.entries = list_remote_folder(*client, target);
        break;
    case Operation::CreateFolder:
        result.folder = target.as_collection();
        result.text = create_remote_folder(*client, target, request.name);
        break;
    case Operation::Rename:
        result.folder = target.parent();
        result.text = rename_remote_item(*client, target, request.name);
        break;
    case Operation::Delete:
        // For a root target parent() gives nothing, so folder stays empty.
        result.folder = target.parent();
        result.text = delete_remote_item(*client, target);
        break;
    case Operation::Download:
        result.folder = target.parent();
        result.text = download_remote_file(*client, target, request.local_folder);
        break;
    }
    return result;
}

}
