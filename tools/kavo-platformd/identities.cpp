/*
 * Builds the directory printed by the identities command. The arguments are parsed into two
 * counts. Each person then gets a fresh root key pair and a run of device certificates, each
 * signed with that root's secret key, and the whole directory is printed as JSON. Names and labels
 * are drawn in turn from fixed lists, with a round number appended once a list wraps.
 */
#include "identities.hpp"

#include "kavo_user_identity/trusted_identities.hpp"

#include <charconv>
#include <chrono>
#include <iostream>
#include <string>

namespace kavo_platformd {

namespace {

namespace id = kavo_user_identity;

constexpr std::string_view k_names[] = {"Ada Lovelace", "Grace Hopper", "Alan Turing", "Barbara Liskov", "Edsger Dijkstra", "Frances Allen",
                                        "Donald Knuth", "Radia Perlman"};
constexpr std::string_view k_labels[] = {"Laptop", "Phone", "Tablet", "Desktop"};
// The most a person may certify in a directory readers accept.
constexpr size_t k_max_people = 1024;

// Accepts only a whole decimal count with nothing after it and no larger than max. "12x", "-1", an
// empty text or a count over max all give nullopt.
std::optional<size_t> count_of(std::string_view text, size_t max)
{
    size_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > max)
        return std::nullopt;
    return value;
}

// Cycles through names and adds the round number from the second round on. With the four labels, i
// = 5 gives "Phone 2" and i = 8 gives "Laptop 3". names must not be empty, since it is a divisor.
std::string numbered(std::span<const std::string_view> names, size_t i)
{
    std::string name(names[i % names.size()]);
    if (i >= names.size())
        name += " " + std::to_string(i / names.size() + 1);
    return name;
}

}

int print_identities(std::span<const std::string_view> args)
{
    std::optional<size_t> people = 2;
    std::optional<size_t> devices = 1;
    // A flag without a value, any other argument and an out-of-range count all reach the usage
    // text. A repeated flag overwrites the earlier count.
    for (size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "--people" || args[i] == "--devices") && i + 1 < args.size()) {
            auto& target = args[i] == "--people" ? people : devices;
            target = count_of(args[i + 1], args[i] == "--people" ? k_max_people : id::k_max_devices);
            ++i;
            // Only a valid count skips the usage error below.
            if (target)
                continue;
        }
        std::cerr << "kavo-platformd: identities takes --people N (up to " << k_max_people << ") and --devices M (up to "
                  << id::k_max_devices << ")\n";
        return 2;
    }
    auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    id::TrustedIdentityProjectionV2 directory;
    // Both counts are engaged here, because a failed parse has already returned 2.
    for (size_t p = 0; p < *people; ++p) {
        id::KeyPair root = id::generate_key_pair();
        id::GovernedHumanIdentityV2 human{root.public_key, numbered(k_names, p), {}};
        for (size_t d = 0; d < *devices; ++d) {
            id::DeviceCert cert;
            cert.user_public_key = root.public_key;
            cert.device_public_key = id::generate_key_pair().public_key;
            cert.device_label = numbered(k_labels, d);
            // Only each person's first device may own workspaces, admit devices and act as host.
            cert.capabilities.can_own_workspaces = d == 0;
            cert.capabilities.can_admit_devices = d == 0;
            cert.capabilities.can_act_as_host = d == 0;
            // Issued a day ago, so that a clock a little behind still finds it in the past.
            cert.issued_at_ns = uint64_t(now) - 86'400'000'000'000ull;
            id::sign_certificate(cert, root.secret_key);
            human.devices.push_back({cert});
        }
        directory.humans.push_back(std::move(human));
    }
    std::cout << id::directory_json(directory);
    return 0;
}

}
