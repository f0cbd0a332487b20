// parse-propfind FILE: reads a multistatus answer as a folder listing of
// https://dav.example/dav/bench/ and prints the number of entries.
#include "remote/propfind.hpp"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: parse-propfind FILE\n");
        return 2;
    }
    // The answer in one buffer of its size, as the HTTP client hands it over.
    int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        std::perror("parse-propfind");
        return 2;
    }
    std::string body;
    body.resize_and_overwrite(size_t(st.st_size), [fd](char* data, size_t size) {
        size_t done = 0;
        while (done < size) {
            ssize_t got = ::read(fd, data + done, size - done);
            if (got <= 0)
                break;
            done += size_t(got);
        }
        return done;
    });
    ::close(fd);
    auto folder = files::remote::RemoteUrl::parse("https://dav.example/dav/bench/");
    auto entries = files::remote::parse_propfind(body, *folder);
    if (!entries) {
        std::fprintf(stderr, "parse-propfind: %s\n", std::string(files::remote::remote_error_text(entries.error())).c_str());
        return 1;
    }
    std::printf("%zu\n", entries->size());
    std::fflush(stdout);
    // The explorer keeps the listing; freeing it is no part of reading it. KAVO_BENCH_TEARDOWN=1
    // includes it.
    if (const char* teardown = std::getenv("KAVO_BENCH_TEARDOWN"); !teardown || *teardown != '1')
        std::_Exit(0);
    return 0;
}
