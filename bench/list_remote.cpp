// list-remote ACCOUNT: opens a remote account as the explorer does (store, vault, client) and
// lists its root folder once; prints the number of entries.
#include "remote/dav_client.hpp"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: list-remote ACCOUNT\n");
        return 2;
    }
    auto id = accounts::AccountId::parse(argv[1]);
    if (!id) {
        std::fprintf(stderr, "list-remote: %s\n", id.error().text.c_str());
        return 2;
    }
    auto client = files::remote::open_remote_account(*id);
    auto entries = client ? files::remote::list_remote_folder(*client, client->root) : std::unexpected(client.error());
    if (!entries) {
        std::fprintf(stderr, "list-remote: %s\n", std::string(files::remote::remote_error_text(entries.error())).c_str());
        return 1;
    }
    std::printf("%zu\n", entries->size());
    return 0;
}
