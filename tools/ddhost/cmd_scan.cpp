// ddhost scan: command 0 at polling addresses 0 to 15 (HART 5) and every device that answers: its address,
// identity, tag (command 13 to its long address) and whether this module describes it.
#include "ddhost.h"
#include "device_url.h"
#include "loaded_model.h"

#include <qvr/hart/data_types.h>
#include <qvr/hart/master.h>
#include <qvr/hart/wire_device.h>
#include <qvr/refhost/dump.h>

#include <unistd.h>

#include <cstdio>
#include <optional>

namespace ddhost {

namespace {

// The make and type this module describes.
constexpr uint16_t kManufacturer = 17;
// Compared, together with kManufacturer, in Found::described(); only a device matching both is
// reported as described by this module.
constexpr uint8_t kDeviceType = 0x5E;

// One device that answered command 0. The tag stays empty when command 13 got no usable reply.
struct Found {
    int polling_address = 0;
    uint16_t manufacturer = 0;
    uint8_t device_type = 0;
    uint32_t device_id = 0;
    std::optional<std::string> tag;
    bool described() const { return manufacturer == kManufacturer && device_type == kDeviceType; }
};

// An empty address costs one short wait, tried once; over a serial line it must cover a command 0 reply at
// 1200 bit/s (about 25 characters, 0.23 s) and the device's turnaround.
std::chrono::milliseconds per_address(const DeviceUrl& url) {
    // With retries set to 0 in cmd_scan, 16 empty addresses cost about 16 × 0.7 = 11.2 s on a
    // serial line and 4.8 s otherwise.
    return std::chrono::milliseconds(url.serial ? 700 : 300);
}

// No reply, a nonzero response code or fewer than 12 data bytes all mean "no device here" and give
// nullopt. Otherwise the identity comes from fixed byte positions in the reply.
std::optional<Found> probe(qvr::hart::Master& master, int polling_address) {
    auto reply = master.send(qvr::hart::Address::polling(static_cast<uint8_t>(polling_address)), 0);
    // HART 5 command 0: 254, manufacturer, device type, preambles, revisions (4), flags, device id (3).
    if (!reply || reply->response_code() != 0 || reply->data.size() < 12) return std::nullopt;
    const auto& d = reply->data;
    Found found;
    found.polling_address = polling_address;
    found.manufacturer = d[1];
    found.device_type = d[2];
    // Bytes 9 to 11 form the device id, most significant first: 0x01 0x02 0x03 gives 0x010203,
    // which is 66051.
    found.device_id = (uint32_t(d[9]) << 16) | (uint32_t(d[10]) << 8) | d[11];
    // The tag is asked of the device's unique address built from the identity just read, not of
    // its polling address.
    auto tag = master.send(qvr::hart::Address::unique(found.manufacturer, found.device_type, found.device_id), 13);
    if (tag && tag->response_code() == 0 && tag->data.size() >= 6) {
        // The first six bytes hold eight packed-ASCII characters; a tag that does not decode is
        // left empty.
        auto text = qvr::hart::decode_packed_ascii(std::span(tag->data).first(6));
        if (text) {
            std::string t = text.value();
            // Strips trailing blanks. An all-blank tag makes find_last_not_of return npos, and
            // npos + 1 wraps to 0, so the tag becomes an empty string rather than absent.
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
    // One try per address, so an empty address costs exactly one wait of per_address.
    if (url.serial) url.serial->retries = 0;
    refuse_offline(url, "scan", "scanning needs a HART-IP link or a serial line");
    if (url.simulation()) throw UsageError{"scan needs --device hartip://HOST[:PORT] or serial:PATH"};
    const LoadedModule module = load_module(opt);
    // The model serves only to turn manufacturer codes into company names in the listing.
    auto model = build_model(module, opt, nullptr);
    auto transport = open_transport(url);
    qvr::hart::Master master(*transport, per_address(url));

    // Progress goes to stderr only on a terminal, rewritten in place with a carriage return so
    // that stdout stays clean for the listing or JSON.
    const bool progress = ::isatty(STDERR_FILENO);
    std::vector<Found> found;
    // Addresses 0 to 15 are probed in order, each once, and answering devices are kept in that
    // order.
    for (int address = 0; address <= 15; ++address) {
        if (progress) std::fprintf(stderr, "\rscanning polling address %2d of 15 ...", address);
        if (auto device = probe(master, address)) found.push_back(*device);
    }
    // Blanks the progress line with 40 spaces, longer than the progress text, and returns the
    // cursor to its start.
    if (progress) std::fprintf(stderr, "\r%40s\r", "");

    std::string out;
    const bool json = opt.has("--json");
    for (const Found& f : found) {
        const std::string company = qvr::hart::company_name(*model, f.manufacturer);
        char hex[8];
        // Two hex digits, so for example 94 prints as "0x5E"; eight bytes hold this with its
        // terminator.
        std::snprintf(hex, sizeof hex, "0x%02X", unsigned(f.device_type));
        if (json) {
            // The JSON array is built the same way as identify's object: "[\n" before the first
            // entry, ",\n" before each later one, and an empty company or tag becomes null.
            out += std::string(out.empty() ? "[\n" : ",\n") + "  {\"polling_address\": " +
                   std::to_string(f.polling_address) + ", \"manufacturer_id\": " + std::to_string(f.manufacturer) +
                   ", \"manufacturer\": " + (company.empty() ? "null" : qvr::refhost::json_quote(std::string_view(company))) +
                   ", \"device_type\": " + std::to_string(f.device_type) + ", \"device_id\": " +
                   std::to_string(f.device_id) + ", \"tag\": " +
                   (f.tag ? qvr::refhost::json_quote(std::string_view(*f.tag)) : "null") +
                   ", \"described\": " + (f.described() ? "true" : "false") + "}";
            continue;
        }
        out += "polling address " + std::to_string(f.polling_address) + ": manufacturer " +
               std::to_string(f.manufacturer) + (company.empty() ? "" : " (" + company + ")") + ", device type " +
               hex + ", device id " + std::to_string(f.device_id) + ", tag " + (f.tag ? *f.tag : "(none)") +
               (f.described() ? ", described by this module" : ", not described by this module") + "\n";
    }
    // An empty JSON scan prints "[]"; the text form instead names the transport that was scanned.
    if (json) out += out.empty() ? "[]\n" : "\n]\n";
    else if (found.empty()) out = "no device answered at polling addresses 0-15 on " + transport->describe() + "\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

}  // namespace ddhost
