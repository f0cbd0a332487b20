#pragma once

#include "remote/propfind.hpp"
#include "remote/remote_error.hpp"
#include "remote/remote_url.hpp"

#include "kavo_accounts/account.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files::remote {

enum class Operation : uint8_t { Browse, CreateFolder, Rename, Delete, Download };

// "browse", "create-folder", "rename", "delete", "download".
std::string_view operation_name(Operation operation);
std::optional<Operation> operation_from_name(std::string_view name);

// One remote operation, with everything its worker needs by value.
struct RemoteRequest {
    accounts::AccountId account;
    Operation operation = Operation::Browse;
    // The folder to list or create in, or the item to change; nothing: the account's root.
    std::optional<RemoteUrl> target;
    // The new folder's name or the item's new name.
    std::string name = {};
    // Where a download goes.
    std::filesystem::path local_folder = {};
};

struct RemoteResult {
    RemoteRequest request;
    // The folder that was listed, or that holds what changed.
    std::optional<RemoteUrl> folder;
    // A listing: its entries; a change: its result text.
    std::expected<std::vector<RemoteEntry>, RemoteError> entries = std::vector<RemoteEntry>{};
    std::expected<std::string, RemoteError> text = std::string();

    bool succeeded() const { return entries && text; }
    std::optional<RemoteError> error() const;
};

// Opens the account and carries the request out: blocking, for a worker thread.
RemoteResult run_remote_operation(RemoteRequest request);

}
