// One request line a client writes to the automation endpoint, decoded and dispatched the way the
// endpoint does it, against a host that answers every op without a window.
#include "automation/automation_reply.hpp"
#include "automation/automation_request_line.hpp"
#include "kavo_ui/automation.hpp"
#include "support/fuzz_check.hpp"

namespace {

using json = nlohmann::ordered_json;

class QuietHost : public kavo_ui::automation::HostOps {
public:
    std::string app_id() const override { return "so.kavo.fuzz"; }
    json snapshot() override { return json::object(); }
    json accessibility() override { return json::object(); }
    json resources() override { return json::array(); }
    std::expected<json, std::string> invoke(const kavo_ui::automation::InvokeRequest& request) override
    {
        FUZZ_CHECK(!request.action.empty());
        FUZZ_CHECK(request.args.is_object());
        FUZZ_CHECK(!request.effect_class || (*request.effect_class >= 0 && *request.effect_class <= 255));
        if (request.action == "fail")
            return std::unexpected("refused");
        return request.args;
    }
    uint64_t input(const std::vector<kavo_ui::Event>& events) override { return events.size(); }
    uint64_t frame() override { return 1; }
    uint64_t resize(float width, float height) override
    {
        FUZZ_CHECK(width >= 1 && width <= kavo_ui::automation::k_max_window_extent);
        FUZZ_CHECK(height >= 1 && height <= kavo_ui::automation::k_max_window_extent);
        return 1;
    }
    std::expected<std::string, std::string> screenshot(const std::filesystem::path& path) override
    {
        FUZZ_CHECK(!path.empty());
        return path.native();
    }
    json search(const std::string& query, size_t limit) override
    {
        FUZZ_CHECK(limit >= 1 && limit <= kavo_ui::automation::k_max_search_limit);
        return json{{"query", query}};
    }
    void quit() override { }
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view line = fuzz::bytes_of(data, size);
    // The endpoint splits the stream at newlines and refuses longer lines before decoding.
    if (line.find('\n') != std::string_view::npos || line.size() > kavo_ui::automation::k_max_line_bytes)
        return 0;
    auto request = kavo_ui::automation::decode_request_line(line);
    if (!request) {
        // The error goes back to the client as a reply of its own, and stays short.
        FUZZ_CHECK(request.error().size() < 400);
        (void)kavo_ui::automation::reply_line(kavo_ui::automation::error_reply(json(), request.error()));
        return 0;
    }
    if (!*request)
        return 0;
    FUZZ_CHECK((*request)->is_object());

    QuietHost host;
    json reply = kavo_ui::automation::dispatch(**request, host);
    std::string written = kavo_ui::automation::reply_line(reply);
    // One reply is one line that any client can parse.
    FUZZ_CHECK(written.ends_with('\n') && written.find('\n') == written.size() - 1);
    json parsed = json::parse(written, nullptr, false);
    FUZZ_CHECK(!parsed.is_discarded());
    FUZZ_CHECK(parsed.is_object() && parsed["ok"].is_boolean());
    FUZZ_CHECK(parsed.contains(parsed["ok"].get<bool>() ? "result" : "error"));
    const json& id = (*request)->value("id", json());
    if (!id.is_number_float())
        FUZZ_CHECK(parsed["id"] == id);
    return 0;
}
