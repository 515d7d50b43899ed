// ddhost scan [FIRST-LAST]: command 0 at polling addresses 0 to 63 (HART 6 and 7 reach 63, HART 5 stops at 15),
// or those given, and every device that answers: its address,
// identity as its universal revision lays command 0 out, tag (command 13 to its long address) and whether this
// module describes it (and if not, what differs). Over a serial line it then listens for a while: a device in
// burst mode is marked so, and one heard bursting that no polling address found is listed as well.
#include "ddhost.h"
#include "format/tool_texts.h"
#include "format/value_texts.h"
#include "model/hart_identity.h"
#include "model/loaded_model.h"
#include "session/device_url.h"

#include <qvr/hart/command_engine.h>
#include <qvr/hart/data_types.h>
#include <qvr/hart/device_identity.h>
#include <qvr/hart/frame.h>
#include <qvr/hart/master.h>
#include <qvr/hart/wire_device.h>
#include <qvr/refhost/dump.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

namespace ddhost {

namespace {

struct Found {
    std::optional<int> polling_address;                 // absent for a device only heard bursting
    std::optional<qvr::hart::DeviceIdentity> identity;  // absent when it did not answer command 0
    std::optional<std::string> tag;
    std::string mismatch;              // empty when this module describes the device
    qvr::hart::Address address;        // its long address
    std::optional<int> burst_command;  // the command it was heard bursting
};

// How long a scan over a serial line listens for devices in burst mode: a bursting device sends several frames
// a second.
constexpr std::chrono::milliseconds kBurstListening{1500};

// An empty address costs one short wait, tried once; over a serial line it must cover a command 0 reply at
// 1200 bit/s (about 25 characters, 0.23 s) and the device's turnaround.
std::chrono::milliseconds per_address(const DeviceUrl& url) {
    return std::chrono::milliseconds(url.serial ? 700 : 300);
}

// Command 0 (to a polling address, or to a long address heard bursting), then command 13 for the tag.
std::optional<Found> identify(qvr::hart::Master& master, qvr::hart::CommandEngine& engine,
                              const qvr::hart::Address& to) {
    auto reply = master.send(to, 0);
    if (!reply || reply->response_code() != 0) return std::nullopt;
    auto identity = qvr::hart::decode_identity(reply->data);
    if (!identity) return std::nullopt;
    Found found;
    found.identity = *identity;
    found.address = identity->long_address();
    found.mismatch = qvr::hart::description_mismatch(engine, *identity);
    // Command 13 is universal and only reads: any device may be asked for its tag.
    auto tag = master.send(found.address, 13);
    if (tag && tag->response_code() == 0 && tag->data.size() >= 6) {
        auto text = qvr::hart::decode_packed_ascii(std::span(tag->data).first(6));
        if (text) {
            std::string t = text.value();
            t.erase(t.find_last_not_of(' ') + 1);
            found.tag = t;
        }
    }
    return found;
}

// Listens for burst frames: marks the devices found that burst, and adds those heard that were not found.
void listen_for_bursts(qvr::hart::Master& master, qvr::hart::CommandEngine& engine, std::vector<Found>& found) {
    qvr::hart::Transport& transport = master.transport();
    std::vector<std::vector<uint8_t>> heard = transport.take_published();
    const auto until = std::chrono::steady_clock::now() + kBurstListening;
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
        transport.wait_published(std::chrono::duration_cast<std::chrono::milliseconds>(until - now));
        for (auto& frame : transport.take_published()) heard.push_back(std::move(frame));
    }
    for (const auto& bytes : heard) {
        const auto frame = qvr::hart::decode_frame(bytes);
        if (!frame || frame->type != qvr::hart::FrameType::back || !frame->address.is_long()) continue;
        auto it = std::find_if(found.begin(), found.end(),
                               [&](const Found& f) { return f.address.same_device(frame->address); });
        if (it == found.end()) {
            // A device at a polling address the scan does not reach (HART 7 goes to 63): ask it by its long address.
            const qvr::hart::Address to = frame->address.with_burst_mode(false).with_primary_master(true);
            Found device = identify(master, engine, to).value_or(Found{});
            device.address = to;
            found.push_back(std::move(device));
            it = found.end() - 1;
        }
        it->burst_command = frame->command;
    }
}

// The polling addresses to ask: "N" or "FIRST-LAST" within 0-63, all of them when none is given.
std::pair<int, int> address_range(const std::vector<std::string>& args) {
    if (args.empty()) return {0, 63};
    const std::string usage = "scan takes one range of polling addresses, such as 0-15 or 20 (0-63)";
    if (args.size() > 1) throw UsageError{usage + ", not " + std::to_string(args.size()) + " arguments"};
    const std::string& text = args.front();
    const auto number = [&](const std::string& part) {
        if (part.empty() || part.size() > 2 || part.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(part) > 63)
            throw UsageError{usage + ", not \"" + text + "\""};
        return std::stoi(part);
    };
    const size_t dash = text.find('-');
    const int first = number(text.substr(0, dash));
    const int last = dash == std::string::npos ? first : number(text.substr(dash + 1));
    if (last < first) throw UsageError{usage + ", not \"" + text + "\" (the first address goes first)"};
    return {first, last};
}

nlohmann::ordered_json json_number(const std::optional<int>& n) {
    return n ? nlohmann::ordered_json(*n) : nlohmann::ordered_json(nullptr);
}

}  // namespace

int cmd_scan(const Options& opt) {
    const auto [first, last] = address_range(opt.positional);
    DeviceUrl url = device_url(opt);
    if (url.serial) url.serial->retries = 0;
    const std::string& lang = opt.lang;
    refuse_offline(url, "scan", Tx::device_for_scan, opt.lang);
    if (url.simulation()) throw UsageError{tool_text(Tx::needs_line, opt.lang, {"scan"})};
    const LoadedModule module = load_module(opt);
    auto model = build_model(module, opt, nullptr);
    auto transport = open_transport(url, opt.lang);
    qvr::hart::Master master(*transport, per_address(url));
    qvr::hart::CommandEngine engine(*model);

    // An empty address costs its whole wait: 64 of them take about 20 s over HART-IP and 45 s over a serial line
    // at 1200 bit/s. On a terminal the sweep shows where it is, what it found and about how long it still takes.
    const int count = last - first + 1;
    const bool progress = ::isatty(STDERR_FILENO);
    const auto started = std::chrono::steady_clock::now();
    std::vector<Found> found;
    for (int address = first; address <= last; ++address) {
        if (progress) {
            const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            const int done = address - first;
            const int left = done ? static_cast<int>(spent / done * (count - done) + 0.5) : -1;
            std::fprintf(stderr, "\r\033[K%s%s ...",
                         tool_text(Tx::scan_progress, lang,
                                   {std::to_string(address), std::to_string(first), std::to_string(last),
                                    std::to_string(found.size())})
                             .c_str(),
                         left >= 0 ? tool_text(Tx::scan_left, lang, {std::to_string(left)}).c_str() : "");
        }
        if (auto device = identify(master, engine, qvr::hart::Address::polling(static_cast<uint8_t>(address)))) {
            device->polling_address = address;
            found.push_back(std::move(*device));
        }
    }
    if (url.serial) {
        if (progress) std::fprintf(stderr, "\r\033[K%s", tool_text(Tx::scan_listening, lang).c_str());
        listen_for_bursts(master, engine, found);
    }
    if (progress) std::fprintf(stderr, "\r\033[K");

    std::string out;
    const bool json = opt.json;
    nlohmann::ordered_json found_json = nlohmann::ordered_json::array();
    for (const Found& f : found) {
        // A device heard bursting that did not answer is known by its long address alone.
        qvr::hart::DeviceIdentity d = f.identity.value_or(qvr::hart::DeviceIdentity{});
        if (!f.identity) {
            d.manufacturer_id = f.address.low_bits();
            d.device_type = f.address.device_type();
            d.device_id = f.address.device_id();
            d.address_high = f.address.low_bits();
            d.address_low = f.address.device_type();
        }
        const bool known = f.identity.has_value();
        const std::string company = qvr::hart::company_name(*model, d.manufacturer_id);
        const std::optional<int> burst = f.burst_command;
        if (json) {
            using Json = nlohmann::ordered_json;
            const auto revision = [known](int n) { return known ? Json(n) : Json(nullptr); };
            const auto text_or_null = [](const std::string& t) { return t.empty() ? Json(nullptr) : Json(t); };
            found_json.push_back({{"polling_address", json_number(f.polling_address)},
                                  {"manufacturer_id", d.manufacturer_id},
                                  {"manufacturer", text_or_null(company)},
                                  {"device_type", d.device_type},
                                  {"universal_revision", revision(d.universal_revision)},
                                  {"device_revision", revision(d.device_revision)},
                                  {"device_id", d.device_id},
                                  {"long_address", d.long_address_text()},
                                  {"tag", f.tag ? Json(*f.tag) : Json(nullptr)},
                                  {"described", known ? Json(f.mismatch.empty()) : Json(nullptr)},
                                  {"mismatch", text_or_null(f.mismatch)},
                                  {"software_revision", revision(d.software_revision)},
                                  {"hardware_revision", revision(d.hardware_revision)},
                                  {"burst_mode", burst.has_value()},
                                  {"burst_command", json_number(burst)}});
            continue;
        }
        const std::string where = f.polling_address
                                      ? tool_text(Tx::scan_at_address, lang, {std::to_string(*f.polling_address)})
                                      : tool_text(Tx::scan_heard_bursting, lang);
        const std::string bursting = burst ? tool_text(Tx::scan_bursting, lang, {std::to_string(*burst)}) : "";
        if (!known) {
            out += tool_text(Tx::scan_unanswered, lang, {where, d.long_address_text(), bursting}) + "\n";
            continue;
        }
        out += tool_text(Tx::scan_found, lang,
                         {where, identity_words(*model, d, lang), std::to_string(d.universal_revision),
                          std::to_string(d.device_revision), std::to_string(d.software_revision),
                          std::to_string(d.hardware_revision)}) +
               tool_text(Tx::scan_found_more, lang,
                         {std::to_string(d.device_id), d.long_address_text(),
                          f.tag ? *f.tag : tool_text(Tx::scan_no_tag, lang)}) +
               bursting +
               (f.mismatch.empty() ? tool_text(Tx::scan_described, lang)
                                   : tool_text(Tx::scan_not_described, lang, {mismatch_words(engine, d, lang)})) +
               "\n";
    }
    if (json)
        out = json_layout(found_json, 1) + "\n";
    else if (found.empty())
        out = (first == last ? tool_text(Tx::scan_none_at, lang, {std::to_string(first), transport->describe()})
                             : tool_text(Tx::scan_none_in, lang,
                                         {std::to_string(first), std::to_string(last), transport->describe()})) +
              "\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

}  // namespace ddhost
