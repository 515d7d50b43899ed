// ddhost scan: command 0 at polling addresses 0 to 15 (HART 5) and every device that answers: its address,
// identity as its universal revision lays command 0 out, tag (command 13 to its long address) and whether this
// module describes it (and if not, what differs).
#include "ddhost.h"
#include "model/loaded_model.h"
#include "session/device_url.h"

#include <qvr/hart/command_engine.h>
#include <qvr/hart/data_types.h>
#include <qvr/hart/device_identity.h>
#include <qvr/hart/master.h>
#include <qvr/hart/wire_device.h>
#include <qvr/refhost/dump.h>

#include <unistd.h>

#include <cstdio>
#include <optional>

namespace ddhost {

namespace {

struct Found {
    int polling_address = 0;
    qvr::hart::DeviceIdentity identity;
    std::optional<std::string> tag;
    std::string mismatch;  // empty when this module describes the device
};

// An empty address costs one short wait, tried once; over a serial line it must cover a command 0 reply at
// 1200 bit/s (about 25 characters, 0.23 s) and the device's turnaround.
std::chrono::milliseconds per_address(const DeviceUrl& url) {
    return std::chrono::milliseconds(url.serial ? 700 : 300);
}

std::optional<Found> probe(qvr::hart::Master& master, qvr::hart::CommandEngine& engine, int polling_address) {
    auto reply = master.send(qvr::hart::Address::polling(static_cast<uint8_t>(polling_address)), 0);
    if (!reply || reply->response_code() != 0) return std::nullopt;
    auto identity = qvr::hart::decode_identity(reply->data);
    if (!identity) return std::nullopt;
    Found found;
    found.polling_address = polling_address;
    found.identity = *identity;
    found.mismatch = qvr::hart::description_mismatch(engine, *identity);
    // Command 13 is universal and only reads: any device may be asked for its tag.
    auto tag = master.send(identity->long_address(), 13);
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

}  // namespace

int cmd_scan(const Options& opt) {
    if (!opt.positional.empty()) throw UsageError{"scan takes no arguments"};
    DeviceUrl url = device_url(opt);
    if (url.serial) url.serial->retries = 0;
    refuse_offline(url, "scan", "scanning needs a HART-IP link or a serial line");
    if (url.simulation()) throw UsageError{"scan needs --device hartip://HOST[:PORT] or serial:PATH"};
    const LoadedModule module = load_module(opt);
    auto model = build_model(module, opt, nullptr);
    auto transport = open_transport(url);
    qvr::hart::Master master(*transport, per_address(url));
    qvr::hart::CommandEngine engine(*model);

    const bool progress = ::isatty(STDERR_FILENO);
    std::vector<Found> found;
    for (int address = 0; address <= 15; ++address) {
        if (progress) std::fprintf(stderr, "\rscanning polling address %2d of 15 ...", address);
        if (auto device = probe(master, engine, address)) found.push_back(*device);
    }
    if (progress) std::fprintf(stderr, "\r%40s\r", "");

    std::string out;
    const bool json = opt.json;
    for (const Found& f : found) {
        const qvr::hart::DeviceIdentity& d = f.identity;
        const std::string company = qvr::hart::company_name(*model, d.manufacturer_id);
        if (json) {
            using qvr::refhost::json_quote;
            out += std::string(out.empty() ? "[\n" : ",\n") +
                   "  {\"polling_address\": " + std::to_string(f.polling_address) +
                   ", \"manufacturer_id\": " + std::to_string(d.manufacturer_id) +
                   ", \"manufacturer\": " + (company.empty() ? "null" : json_quote(std::string_view(company))) +
                   ", \"device_type\": " + std::to_string(d.device_type) +
                   ", \"universal_revision\": " + std::to_string(d.universal_revision) +
                   ", \"device_revision\": " + std::to_string(d.device_revision) +
                   ", \"device_id\": " + std::to_string(d.device_id) +
                   ", \"long_address\": " + json_quote(std::string_view(d.long_address_text())) +
                   ", \"tag\": " + (f.tag ? json_quote(std::string_view(*f.tag)) : "null") +
                   ", \"described\": " + (f.mismatch.empty() ? "true" : "false") +
                   ", \"mismatch\": " + (f.mismatch.empty() ? "null" : json_quote(std::string_view(f.mismatch))) + "}";
            continue;
        }
        out +=
            "polling address " + std::to_string(f.polling_address) + ": " + qvr::hart::identity_text(*model, d) +
            ", universal revision " + std::to_string(d.universal_revision) + ", device revision " +
            std::to_string(d.device_revision) + ", device id " + std::to_string(d.device_id) + ", long address " +
            d.long_address_text() + ", tag " + (f.tag ? *f.tag : "(none)") +
            (f.mismatch.empty() ? ", described by this module" : "; no installed module describes it: " + f.mismatch) +
            "\n";
    }
    if (json)
        out += out.empty() ? "[]\n" : "\n]\n";
    else if (found.empty())
        out = "no device answered at polling addresses 0-15 on " + transport->describe() + "\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

}  // namespace ddhost
