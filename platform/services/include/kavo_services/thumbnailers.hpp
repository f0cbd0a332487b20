#pragma once

#include "kavo_services/desktop_context.hpp"
#include "kavo_services/error.hpp"
#include "kavo_services/mime_hierarchy.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kavo_services {

// A .thumbnailer file is not read past this size; real ones are a few hundred bytes.
inline constexpr size_t k_max_thumbnailer_file_bytes = 64 << 10;

// The URI the shared thumbnail cache knows a local file by: "file://" and the absolute path with
// every byte escaped as %XX (upper-case hex) except letters, digits, "/" and -_.!~*'():@&=+$, —
// the characters a path keeps unescaped under RFC 2396, as the other programs that share the
// cache write them. A different escape would give another name, and the programs would not
// find each other's thumbnails.
std::string thumbnail_uri(const std::filesystem::path& path);

// One installed thumbnailer: the [Thumbnailer Entry] group of a .thumbnailer file.
struct Thumbnailer {
    std::filesystem::path file;
    // Exec split into arguments, the program first; field codes are expanded per run.
    std::vector<std::string> command;
    std::string try_exec;
    std::vector<std::string> mime_types;
    // The program found on PATH (or as written when absolute); set by ThumbnailerTable.
    std::filesystem::path program;
};

// The Exec value of a thumbnailer split into arguments by the desktop entries' quoting rules,
// never through a shell. Field codes: %i the input path, %u its URI, %o the output path, %s the
// size in pixels, %% a "%". A line is invalid when it is empty, holds a NUL byte, any other field
// code, an unclosed quote, or a field code in the program.
std::expected<std::vector<std::string>, Error> split_thumbnailer_exec(std::string_view exec);

// The [Thumbnailer Entry] group of a .thumbnailer file's text. Invalid without an Exec that
// splits, or without a valid MIME type.
std::expected<Thumbnailer, Error> parse_thumbnailer(std::string_view text);

struct ThumbnailerFields {
    std::filesystem::path input;
    std::string uri;
    std::filesystem::path output;
    int size = 256;
};

// The argument vector of one run: each field code replaced inside its argument, so a file name
// stays one argument whatever it holds.
std::vector<std::string> expand_thumbnailer_command(const std::vector<std::string>& command,
                                                    const ThumbnailerFields& fields);

// The thumbnailers installed in the data folders' thumbnailers/ subfolders. A file name in a more
// important folder hides the same name in a later one; for each MIME type the first thumbnailer
// in folder order, then name order, counts. Thumbnailers whose TryExec or program cannot be found
// on PATH are left out.
class ThumbnailerTable {
public:
    static ThumbnailerTable load(const DesktopContext& context);
    void add(Thumbnailer thumbnailer);

    // The thumbnailer of the type, or else of the nearest of its parent types; never one
    // registered only for application/octet-stream, which every file is.
    const Thumbnailer* find(std::string_view mime_type, const MimeHierarchy& types) const;
    bool empty() const { return m_thumbnailers.empty(); }

private:
    std::vector<Thumbnailer> m_thumbnailers;
    std::map<std::string, size_t, std::less<>> m_by_type;
};

// What limits an external thumbnailer program: it is killed (with everything it started) when
// it runs longer than `time`, and its address space is capped at `memory_bytes`.
struct ThumbnailerLimits {
    std::chrono::milliseconds time {10000};
    uint64_t memory_bytes = 1ull << 30;
};

// The bytes a thumbnailer's output may have; a larger file is not read.
inline constexpr size_t k_max_thumbnailer_output_bytes = 32 << 20;

// Runs the thumbnailer on `input` and returns the bytes it wrote to its output path. The program
// starts without a shell in a private temporary folder that holds the output path (removed
// afterwards, with whatever else it wrote there), with standard input, output and error on
// /dev/null, no inherited descriptors, in a process group of its own, within `limits`, and
// without a network where the system lets a process drop it. Fails when it cannot start, is
// killed, exits with a status other than 0, or leaves anything but a regular file of at most
// k_max_thumbnailer_output_bytes at the output path (a link there is not followed). The bytes are
// not checked: the caller decodes them as the picture it expects.
std::expected<std::string, Error> run_thumbnailer(const Thumbnailer& thumbnailer, const std::filesystem::path& input,
                                                  std::string_view uri, int size, const ThumbnailerLimits& limits);

}
