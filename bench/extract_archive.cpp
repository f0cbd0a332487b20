// extract-archive ARCHIVE: one extraction as the window's Extract runs it, beside the archive and
// with the record its undo keeps, then the number of files written.
#include "archives/archive_extract.hpp"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: extract-archive ARCHIVE\n");
        return 2;
    }
    auto extracted = files::fileops::extract_archive(argv[1]);
    if (!extracted) {
        std::fprintf(stderr, "extract-archive: %s\n", extracted.error().text.c_str());
        return 1;
    }
    if (!extracted->print) {
        std::fprintf(stderr, "extract-archive: no undo record\n");
        return 1;
    }
    std::printf("%zu\n", extracted->files.size());
    std::fflush(stdout);
    // The explorer keeps only the count; freeing the list is no part of extracting.
    // KAVO_BENCH_TEARDOWN=1 includes it.
    if (const char* teardown = std::getenv("KAVO_BENCH_TEARDOWN"); !teardown || *teardown != '1')
        std::_Exit(0);
    return 0;
}
