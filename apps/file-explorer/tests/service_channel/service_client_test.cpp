/*
 * Drives ServiceClient against a ScriptedService that answers with a fixed run of bytes and
 * records the request it received, so each test scripts one answer and checks either the decoded
 * value or the exact error text. Responses travel as a four-byte big-endian length followed by the
 * payload: 0x00 0x02 0x00 0x01 reads as 131073, one more than the largest length accepted.
 * Received-file clients reach the service through a descriptor looked up by name, which they must
 * leave open and unchanged. Share clients connect to an abstract socket whose name starts with a
 * NUL byte.
 */
#include "service_channel/service_client.hpp"
#include "service_channel/scripted_service.hpp"

#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>

using namespace files::service_channel;
using namespace files::service_channel::testing;

namespace {

using Response = Envelope<std::variant<uint8_t, std::string, Refusal>>;
using Request = Envelope<uint8_t>;

// A received-file client that is lent `fd` under `name` only.
ServiceClient lent(int fd, std::string name = "kavo-fs")
{
    // The lookup gets a name and yields the descriptor only when that name matches, so one helper
    // covers both the preferred name and the "fs" fallback tested below.
    return ServiceClient::received_file([fd, name](std::string_view asked) -> std::optional<int> {
        if (asked == name)
            return fd;
        return std::nullopt;
    });
}

// The pid and a rising counter give every call its own abstract socket name, so cases in one run
// and test processes running side by side do not bind the same name.
std::string abstract_name()
{
    static int n = 0;
    return "kavo-service-client-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++);
}

// F_GETFD returns -1 for a descriptor that is not open and reads nothing else, so the check leaves
// the descriptor as it was.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

}

// Blocking as a test made it, or non-blocking as the portal hands descriptors over: either way
// the lent descriptor keeps its flags.
TEST(ServiceClient, ExchangesOneFrameEachWayAndLeavesTheLentDescriptorAsItWas)
{
    for (bool non_blocking : {false, true}) {
        SCOPED_TRACE(non_blocking ? "non-blocking" : "blocking");
        ScriptedService service(framed_value(Response{1, std::string("ok")}));
        if (non_blocking) {
            // O_NONBLOCK is a file status flag, which any duplicate of the descriptor shares, so a
            // client working on a clone could still change what the owner sees; that is why the
            // flags are saved next and compared afterwards.
            ASSERT_EQ(::fcntl(service.client_fd(), F_SETFL, ::fcntl(service.client_fd(), F_GETFL) | O_NONBLOCK), 0);
        }
        int flags = ::fcntl(service.client_fd(), F_GETFL);
        auto response = lent(service.client_fd()).exchange<Response>(Request{1, 42});
        ASSERT_TRUE(response) << response.error();
        EXPECT_EQ(*response, (Response{1, std::string("ok")}));
        EXPECT_TRUE(is_open(service.client_fd()));
        EXPECT_EQ(::fcntl(service.client_fd(), F_GETFL), flags) << "flags as its owner left them";
        // request() holds the payload alone: the envelope's 1, then 42 as the single byte 0x2a.
        EXPECT_EQ(service.request(), bytes({0x01, 0x2a}));
    }
}

TEST(ServiceClient, HostileResponsesEachGiveTheirMessage)
{
    // A frame of exactly k_max_payload bytes, which must be read in full as 131072 bytes.
    std::vector<uint8_t> largest = framed(std::vector<uint8_t>(k_max_payload, 0x01));
    // Read big-endian, the header is 131073, so the length alone must give the oversized message
    // whatever body follows it.
    std::vector<uint8_t> too_large = bytes({0x00, 0x02, 0x00, 0x01, 'x', 'y', 'z'});
    // The length and the body are read together as far as they arrived together; a body longer
    // than that first read, or one byte longer than the frame, is still read exactly.
    std::vector<uint8_t> beyond_first_read = framed(std::vector<uint8_t>(5000, 0x02));
    // Nine body bytes and then a stray 0x04; the client must stop at the length it was given and
    // return 9 bytes.
    std::vector<uint8_t> with_a_byte_behind = framed(std::vector<uint8_t>(9, 0x03));
    with_a_byte_behind.push_back(0x04);
    struct Case {
        const char* name;
        std::vector<uint8_t> answer;
        std::string outcome;  // the message, or the size of the payload read
    } cases[] = {
        {"length 0 is no empty response", bytes({0, 0, 0, 0}), "Received-file service returned an oversized response"},
        {"length 131072 is read", largest, "131072 bytes"},
        {"length 5000 is read", beyond_first_read, "5000 bytes"},
        {"a byte behind the frame is no part of it", with_a_byte_behind, "9 bytes"},
        {"length 131073", too_large, "Received-file service returned an oversized response"},
        {"length 0xffffffff", bytes({0xff, 0xff, 0xff, 0xff}), "Received-file service returned an oversized response"},
        {"nothing", {}, "Received-file service did not respond"},
        {"half a length", bytes({0x00, 0x00}), "Received-file service did not respond"},
        {"truncated body", bytes({0, 0, 0, 10, 1, 2, 3}), "Received-file service response was truncated"},
        {"truncated after the first read", std::vector<uint8_t>(beyond_first_read.begin(), beyond_first_read.end() - 1),
         "Received-file service response was truncated"},
    };
    // Each case gets its own service and client, and the outcome is compared as one string: either
    // the error or "<size> bytes".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedService service(c.answer);
        auto payload = lent(service.client_fd()).exchange_payload(std::vector<uint8_t>{1});
        EXPECT_EQ(payload ? std::to_string(payload->size()) + " bytes" : payload.error(), c.outcome);
        // Besides its size, the 5000-byte body is compared byte for byte, because it is the case
        // read in more than one piece.
        if (payload && c.answer == beyond_first_read) {
            EXPECT_EQ(*payload, std::vector<uint8_t>(5000, 0x02));
        }
    }
}

TEST(ServiceClient, ResponsesThatDoNotDecodeAreInvalid)
{
    // Every payload is framed correctly, so only decoding can fail; after the envelope's leading
    // 0x01, index 3 is one past the three alternatives of Response, and 0x01 0x02 0xff 0xfe is
    // text (index 1) of length 2.
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
    } cases[] = {
        {"one trailing byte", bytes({0x01, 0x00, 0x07, 0x00})},
        {"variant index beyond the last", bytes({0x01, 0x03})},
        {"over-long varint", bytes({0x80, 0x80, 0x80, 0x80, 0x00, 0x00, 0x07})},
        {"text that is not UTF-8", bytes({0x01, 0x01, 0x02, 0xff, 0xfe})},
        {"cut short", bytes({0x01})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedService service(framed(c.payload));
        // Each decoding failure gives this one message, unlike the share client below, which
        // passes on the decoder's own description.
        EXPECT_EQ(lent(service.client_fd()).exchange<Response>(Request{1, 0}),
                  std::unexpected("Received-file service returned an invalid response"));
    }
}

TEST(ServiceClient, RefusalShowsItsCode)
{
    // The refusal code arrives inside the response and appears in parentheses in the error.
    ScriptedService service(framed_value(Response{1, Refusal{7}}));
    EXPECT_EQ(lent(service.client_fd()).exchange<Response>(Request{1, 0}),
              std::unexpected("Received-file service refused the link (7)"));
}

TEST(ServiceClient, FindsAndChecksTheLentDescriptor)
{
    kavo_testing::TempTree tree;
    // A regular file, a pipe end and a datagram socket are all open descriptors of the wrong kind,
    // so each one must fail validation, not cloning.
    int file = ::open(tree.file("plain", "x").c_str(), O_RDONLY | O_CLOEXEC);
    int pipe_ends[2];
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    int datagram[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, datagram), 0);
    // -1 is rejected as invalid before any clone is tried, while 1000, which the test expects to
    // have nothing open, gets past that check and fails when cloned; the message shows which step
    // refused it.
    struct Case {
        const char* name;
        ServiceClient client;
        std::string message;
    } cases[] = {
        {"neither name handed over", ServiceClient::received_file([](std::string_view) { return std::nullopt; }),
         "Received-file service is not available"},
        {"-1", lent(-1), "Received-file service descriptor is invalid"},
        {"a descriptor that is not open", lent(1000), "Received-file service descriptor could not be cloned"},
        {"a regular file", lent(file), "Received-file service descriptor is invalid"},
        {"a pipe", lent(pipe_ends[0]), "Received-file service descriptor is invalid"},
        {"a datagram socket", lent(datagram[0]), "Received-file service descriptor is invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.client.exchange_payload(std::vector<uint8_t>{1}), std::unexpected(c.message));
    }
    // Both ends of each pair are checked, including the ends never lent, and are then closed here
    // because the test owns them.
    for (int fd : {file, pipe_ends[0], pipe_ends[1], datagram[0], datagram[1]}) {
        EXPECT_TRUE(is_open(fd)) << "a lent descriptor is never closed";
        ::close(fd);
    }

    // Only "fs" is lent, so this succeeds only if the client asks for "fs" once "kavo-fs" comes
    // back empty.
    ScriptedService fallback(framed({0x05}));
    auto payload = lent(fallback.client_fd(), "fs").exchange_payload(std::vector<uint8_t>{1});
    EXPECT_EQ(payload, bytes({0x05})) << "\"fs\" serves when \"kavo-fs\" is not handed over";
}

TEST(ServiceClient, RequestsOutsideTheBoundAreNotSent)
{
    {
        // An empty payload and one of k_max_payload + 1 bytes both lie outside the accepted range
        // of 1 to k_max_payload; request() staying nullopt shows that nothing reached the service.
        ScriptedService service(framed({0x05}));
        EXPECT_EQ(lent(service.client_fd()).exchange_payload(std::vector<uint8_t>{}),
                  std::unexpected("Received-file request exceeds its bound"));
        EXPECT_EQ(service.request(), std::nullopt);
    }
    {
        ScriptedService service(framed({0x05}));
        EXPECT_EQ(lent(service.client_fd()).exchange_payload(std::vector<uint8_t>(k_max_payload + 1, 0)),
                  std::unexpected("Received-file request exceeds its bound"));
        EXPECT_EQ(service.request(), std::nullopt);
    }
    {
        ScriptedService service(framed({0x05}));
        // exchange_payload also accepts an encoding that already failed and reports it as an
        // encoding error.
        EXPECT_EQ(lent(service.client_fd()).exchange_payload(std::unexpected(std::string("bad text"))),
                  std::unexpected("Could not encode received-file request"));
    }
}

TEST(ServiceClient, ShareServiceOnAnAbstractSocket)
{
    // A byte string whose encoding (a three-byte count and the bytes) is exactly the bound.
    std::vector<uint8_t> largest(k_max_payload - 3, 0x61);
    {
        std::string name = abstract_name();
        ScriptedService service(name, framed_value(Response{2, uint8_t(1)}));
        // The leading NUL puts the name in the Linux abstract socket namespace, where no file is
        // created.
        auto client = ServiceClient::share(std::string(1, '\0') + name);
        auto response = client.exchange<Response>(largest);
        EXPECT_EQ(response, (Response{2, uint8_t(1)}));
        ASSERT_TRUE(service.request());
        // 131069 bytes of 'a' need a three-byte varint count, since 16384 <= 131069 < 2^21, so the
        // request is exactly k_max_payload bytes.
        EXPECT_EQ(service.request()->size(), k_max_payload);
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> answer;
        std::string message;
    } cases[] = {
        {"one trailing byte", framed({0x02, 0x00, 0x01, 0x00}), "Invalid share-service response: 1 trailing bytes after value"},
        {"refused", framed_value(Response{2, Refusal{3}}), "Share service refused the request (3)"},
        {"oversized", bytes({0x00, 0x02, 0x00, 0x01}), "Share service returned an oversized response"},
    };
    // The share client reports the decoder's own description, so the trailing byte count shows
    // through in the message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = abstract_name();
        ScriptedService service(name, c.answer);
        EXPECT_EQ(ServiceClient::share(std::string(1, '\0') + name).exchange<Response>(Request{2, 0}),
                  std::unexpected(c.message));
    }
    {
        std::string name = abstract_name();
        ScriptedService service(name, {});
        // One byte more makes the encoding k_max_payload + 1 bytes, still with a three-byte count,
        // and the client must refuse it.
        largest.push_back(0x61);
        EXPECT_EQ(ServiceClient::share(std::string(1, '\0') + name).exchange<Response>(largest),
                  std::unexpected("Share request exceeds its wire bound"));
    }
    // Nothing binds this fresh name, so connect fails and the system's error text is appended to
    // the message.
    auto nobody = ServiceClient::share(std::string(1, '\0') + abstract_name()).exchange<Response>(Request{2, 0});
    ASSERT_FALSE(nobody);
    EXPECT_EQ(nobody.error(), "Share service unavailable: Connection refused");
}
