// copy-item [--move] SRC DSTDIR: one copy or move through the transfer engine, for timing
// against cp and mv.
#include "fileops/transfer_engine.hpp"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv)
{
    auto mode = files::fileops::TransferMode::Copy;
    if (argc == 4 && std::string_view(argv[1]) == "--move") {
        mode = files::fileops::TransferMode::Move;
        ++argv;
        --argc;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: copy-item [--move] SRC DSTDIR\n");
        return 2;
    }
    auto transferred = files::fileops::transfer_item(argv[1], argv[2], mode);
    if (!transferred) {
        std::fprintf(stderr, "copy-item: %s\n", transferred.error().c_str());
        return 1;
    }
    return 0;
}
