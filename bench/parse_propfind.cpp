// parse-propfind FILE: reads a multistatus answer as a folder listing of
// https://dav.example/dav/bench/ and prints the number of entries.
#include "remote/propfind.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: parse-propfind FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    auto folder = files::remote::RemoteUrl::parse("https://dav.example/dav/bench/");
    auto entries = files::remote::parse_propfind(body.str(), *folder);
    if (!entries) {
        std::fprintf(stderr, "parse-propfind: %s\n", std::string(files::remote::remote_error_text(entries.error())).c_str());
        return 1;
    }
    std::printf("%zu\n", entries->size());
    return 0;
}
