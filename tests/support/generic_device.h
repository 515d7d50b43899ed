// A HART field device of another make that answers the universal commands and nothing else, laid out by its
// universal revision (5, 6 or 7): what a host must read without a description. Hand-written from the wire
// facts, apart from the module and the simulated transmitter, so that the host's decoding is checked against
// bytes it did not make itself.
#pragma once

#include <qvr/hart/address.h>
#include <qvr/hart/data_types.h>
#include <qvr/hart/frame.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvrtest {

// Simulated device whose public fields are the state it reports; commands 6 and 17 to 19 change
// `polling_address`, `loop_current_enabled`, `message`, `tag`, `descriptor`, `date` and
// `final_assembly_number`, so a test can read back what the host wrote.
class GenericDevice {
public:
    // The revision decides the address bytes, how long the replies to commands 0, 15 and 48 are,
    // how command 6 is checked, and whether command 20 is answered at all.
    explicit GenericDevice(int revision = 7) : revision(revision) {}

    int revision;
    // HART 7: manufacturer 0x6012, expanded device type 0xE4A1. Before: manufacturer 0x26, device type 0x07.
    uint32_t device_id = 0x123456;
    // Set by command 6: a short-address request is answered only when its address bits equal this
    // value.
    uint8_t polling_address = 0;
    bool loop_current_enabled = true;
    // Makes commands 17 to 19 fail with code 7, and is reported in the command 15 reply.
    bool write_protected = false;
    // Second byte of every reply, including error replies; each successful write sets 0x40 in it,
    // and nothing here clears that bit again.
    uint8_t device_status = 0;
    std::string tag = "FT-4711", descriptor = "OTHER MAKE", message = "A DEVICE NO MODULE DESCRIBES";
    qvr::hart::Date date{24, 12, 2023};
    uint32_t final_assembly_number = 4242;
    std::string long_tag = "Durchfluss Zulauf \xC3\xA4";  // UTF-8 here, ISO Latin-1 on the wire

    // These two bytes and `device_id` make up the long address that `answer` accepts and that
    // command 0 reports.
    uint8_t address_high() const { return revision >= 7 ? 0xE4 : 0x26; }
    uint8_t address_low() const { return revision >= 7 ? 0xA1 : 0x07; }

    // Returns nullopt, meaning silence, for a frame that does not decode, is not STX, or is meant
    // for another device. A short address reaches this device only with command 0; a long address
    // must match `me` for every command. The ack echoes the request's own address.
    std::optional<std::vector<uint8_t>> answer(std::span<const uint8_t> bytes) {
        auto request = qvr::hart::decode_frame(bytes);
        if (!request || request->type != qvr::hart::FrameType::stx) return std::nullopt;
        const auto me = qvr::hart::Address::unique(address_high(), address_low(), device_id);
        const bool polled = !request->address.is_long() && request->address.low_bits() == polling_address;
        if (!request->address.same_device(me) && !(polled && request->command == 0)) return std::nullopt;
        std::vector<uint8_t> data = reply(request->command, request->data);
        auto frame = qvr::hart::encode_frame({qvr::hart::FrameType::ack, request->address, request->command, data});
        return frame ? std::optional(*frame) : std::nullopt;
    }

private:
    static void put_float(std::vector<uint8_t>& out, float v) { qvr::hart::append_float(out, v); }
    static void put_packed(std::vector<uint8_t>& out, const std::string& text, size_t bytes) {
        const auto packed = qvr::hart::encode_packed_ascii(text, bytes);
        out.insert(out.end(), packed->begin(), packed->end());
    }

    std::vector<uint8_t> reply(uint8_t command, const std::vector<uint8_t>& in) {
        // A reply starts with a response code (0 for success) and the status byte; `code` replaces
        // both and adds no data.
        std::vector<uint8_t> out{0, device_status};
        const auto code = [&](uint8_t rc) { return std::vector<uint8_t>{rc, device_status}; };
        // Write commands answer with the request's data appended after the updated status.
        const auto echo = [&] {
            device_status |= 0x40;  // configuration changed
            out[1] = device_status;
            out.insert(out.end(), in.begin(), in.end());
            return out;
        };
        switch (command) {
            case 0:
                // Data bytes come to 12 at revision 5, 17 at revision 6 and 22 at revision 7.
                out.insert(out.end(), {254, address_high(), address_low(), 5, static_cast<uint8_t>(revision), 9, 2,
                                       0x08, 0, static_cast<uint8_t>(device_id >> 16),
                                       static_cast<uint8_t>(device_id >> 8), static_cast<uint8_t>(device_id)});
                if (revision >= 6) out.insert(out.end(), {5, 4, 0, 3, 0});
                if (revision >= 7) out.insert(out.end(), {0x60, 0x12, 0x60, 0x12, 0});
                return out;
            case 1:
                out.push_back(7);  // bar
                put_float(out, 2.5f);
                return out;
            case 2:
                put_float(out, 12.0f);
                put_float(out, 50.0f);
                return out;
            case 3:  // two variables only: a shorter reply
                put_float(out, 12.0f);
                out.push_back(7);
                put_float(out, 2.5f);
                out.push_back(32);  // degC
                put_float(out, 21.5f);
                return out;
            case 6: {
                // Revision 6 also needs the loop current byte. A request that is too short gets
                // code 5 before its range is checked; at revision 5, {20} gets code 2 because 20 >
                // 15.
                const size_t need = revision >= 6 ? 2 : 1;
                if (in.size() < need) return code(5);
                if (in[0] > (revision >= 6 ? 63 : 15)) return code(2);
                polling_address = in[0];
                if (revision >= 6) loop_current_enabled = in[1] != 0;
                return echo();
            }
            case 12:
                put_packed(out, message, 24);
                return out;
            case 13:
                put_packed(out, tag, 6);
                put_packed(out, descriptor, 12);
                // The year goes on the wire as an offset from 1900, so 2023 is sent as 123.
                out.insert(out.end(), {date.day, date.month, static_cast<uint8_t>(date.year - 1900)});
                return out;
            case 14:
                out.insert(out.end(), {0x00, 0x30, 0x39, 7});  // serial number 12345, limits in bar
                put_float(out, 10.0f);
                put_float(out, -1.0f);
                put_float(out, 0.5f);
                return out;
            case 15:
                out.insert(out.end(), {1, 0, 7});  // alarm low, linear, range in bar
                put_float(out, 5.0f);
                put_float(out, 0.0f);
                put_float(out, 0.5f);
                out.push_back(write_protected ? 1 : 0);
                out.push_back(250);
                if (revision >= 6) out.push_back(0);
                return out;
            case 16:
                // Big-endian, 3 bytes: 4242 gives 0x00, 0x10, 0x92.
                out.insert(out.end(), {static_cast<uint8_t>(final_assembly_number >> 16),
                                       static_cast<uint8_t>(final_assembly_number >> 8),
                                       static_cast<uint8_t>(final_assembly_number)});
                return out;
            case 17:
            case 18:
            case 19: {
                // The length is checked before write protection, so a short request to a protected
                // device gets code 5 rather than 7.
                const size_t need = command == 17 ? 24 : command == 18 ? 21 : 3;
                if (in.size() < need) return code(5);
                if (write_protected) return code(7);
                const std::span<const uint8_t> d(in);
                if (command == 17) message = trimmed(*qvr::hart::decode_packed_ascii(d.first(24)));
                if (command == 18) {
                    tag = trimmed(*qvr::hart::decode_packed_ascii(d.first(6)));
                    descriptor = trimmed(*qvr::hart::decode_packed_ascii(d.subspan(6, 12)));
                    date = *qvr::hart::decode_date(d.subspan(18, 3));
                }
                if (command == 19) final_assembly_number = *qvr::hart::decode_unsigned(d.first(3));
                return echo();
            }
            case 20: {
                if (revision < 6) return code(64);
                std::vector<uint8_t> latin1;
                for (size_t i = 0; i < long_tag.size(); ++i) {
                    const auto c = static_cast<uint8_t>(long_tag[i]);
                    // Only two-byte sequences that start with 0xC3 are converted: "ä" (C3 A4)
                    // becomes 0xC0 | 0x24 = 0xE4. Any other byte is copied unchanged.
                    if (c == 0xC3 && i + 1 < long_tag.size())
                        latin1.push_back(static_cast<uint8_t>(0xC0 | (long_tag[++i] & 0x3F)));
                    else
                        latin1.push_back(c);
                }
                // The default long tag is 19 bytes once converted, so 13 zero bytes follow it;
                // anything longer than 32 bytes is cut off.
                latin1.resize(32, 0);
                out.insert(out.end(), latin1.begin(), latin1.end());
                return out;
            }
            case 48:
                out.insert(out.end(), {0x01, 0, 0, 0, 0, 0x80});
                // Revision 6 and later add 8 bytes to the 6 that all revisions send.
                if (revision >= 6) out.insert(out.end(), {0x01, 0, 0x02, 0, 0, 0, 0, 0});
                return out;
            default:
                return code(64);
        }
    }

    // Removes only trailing spaces, which packing adds as fill; a text made only of spaces becomes
    // empty because npos + 1 is 0.
    static std::string trimmed(std::string text) {
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
};

}  // namespace qvrtest
