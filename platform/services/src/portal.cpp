#include "kavo_services/portal.hpp"

#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace kavo_services::portal {

namespace {

// Where the convention's descriptors start.
constexpr int k_first_descriptor = 3;

template<typename T>
std::optional<T> parse_number(const char* text)
{
    if (!text || !*text)
        return std::nullopt;
    std::string_view view(text);
    T value{};
    auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (error != std::errc() || end != view.data() + view.size())
        return std::nullopt;
    return value;
}

std::vector<std::string> split_names(std::string_view names)
{
    std::vector<std::string> out;
    while (true) {
        size_t colon = names.find(':');
        out.emplace_back(names.substr(0, colon));
        if (colon == std::string_view::npos)
            return out;
        names.remove_prefix(colon + 1);
    }
}

}

NamedDescriptors NamedDescriptors::from_values(const char* listen_pid, const char* listen_fds,
                                               const char* listen_fdnames, pid_t self)
{
    NamedDescriptors out;
    auto pid = parse_number<pid_t>(listen_pid);
    auto count = parse_number<int>(listen_fds);
    if (!pid || *pid != self || !count || *count <= 0 || *count > std::numeric_limits<int>::max() - k_first_descriptor)
        return out;
    std::vector<std::string> names;
    if (listen_fdnames)
        names = split_names(listen_fdnames);
    // Names that do not match the descriptors one to one name none of them.
    if (names.size() != size_t(*count))
        names.assign(size_t(*count), "unknown");
    for (int i = 0; i < *count; ++i)
        out.m_descriptors.emplace_back(std::move(names[size_t(i)]), k_first_descriptor + i);
    return out;
}

std::optional<int> NamedDescriptors::find(std::string_view name) const
{
    for (const auto& [descriptor_name, fd] : m_descriptors) {
        if (descriptor_name == name)
            return fd;
    }
    return std::nullopt;
}

std::optional<int> service_fd(std::string_view name)
{
    static const NamedDescriptors handed_over = [] {
        auto descriptors = NamedDescriptors::from_values(std::getenv("LISTEN_PID"), std::getenv("LISTEN_FDS"),
                                                         std::getenv("LISTEN_FDNAMES"), ::getpid());
        for (const auto& [descriptor_name, fd] : descriptors.all()) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            // Every exchange over them runs on an asynchronous runtime, which needs them
            // non-blocking: set once here, no exchange has to set the flag and put it back.
            if (int flags = ::fcntl(fd, F_GETFL); flags >= 0 && !(flags & O_NONBLOCK))
                ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        }
        return descriptors;
    }();
    return handed_over.find(name);
}

}
