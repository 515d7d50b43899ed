// ddhost send CMD [--data HEX] [--yes] [--json]: one command to the connected device (its long address from
// command 0), for the expert: the response code with its meaning, the device status bits in words, the data
// bytes in hex and, for a universal command, its fields decoded by the host. A command that may change the
// device (a universal or common-practice write or action, a device-specific command the module does not mark
// as a read, any command the host does not know) is sent only with --yes. CMD 256-65535 goes as command 31 with
// the 16-bit number first in its data.
#include "ddhost.h"
#include "format/tool_texts.h"
#include "session/audit_trail.h"
#include "session/universal_view.h"

#include <qvr/hart/frame.h>
#include <qvr/refhost/dump.h>

#include <cstdio>

namespace ddhost {

namespace {

int command_number(const Options& opt) {
    if (opt.positional.size() != 1) throw UsageError{"send: " + tool_text(Tx::give_one_command, opt.lang)};
    const std::string& text = opt.positional[0];
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stol(text) > 65535)
        throw UsageError{"send: " + tool_text(Tx::command_number_range, opt.lang, {"\"" + text + "\""})};
    return static_cast<int>(std::stol(text));
}

[[noreturn]] void refuse_unconfirmed(int number, const std::string& why, const std::string& lang) {
    throw UsageError{"send: " + tool_text(Tx::send_unconfirmed, lang, {std::to_string(number), why})};
}

}  // namespace

int cmd_send(const Options& opt) {
    const int number = command_number(opt);
    const std::string& lang = opt.lang;
    std::vector<uint8_t> data = opt.data;
    const bool extended = number > 255;
    if (extended) data.insert(data.begin(), {static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)});
    if (data.size() > qvr::hart::max_data_size)
        throw UsageError{"send: " + tool_text(Tx::send_too_long, lang, {std::to_string(data.size())})};
    const bool confirmed = opt.yes;
    const qvr::hart::UniversalCommand* universal = number < 128 ? qvr::hart::universal_command(number) : nullptr;
    // Universal and common-practice numbers are judged before anything is sent.
    if (!confirmed && number < 128 && (!universal || universal->changes_device))
        refuse_unconfirmed(
            number,
            universal ? tool_text(Tx::send_changes, lang, {universal->name}) : tool_text(Tx::send_unknown, lang), lang);
    if (!confirmed && extended) refuse_unconfirmed(number, tool_text(Tx::send_extended, lang), lang);
    refuse_offline(device_url(opt), "send", Tx::device_for_command, lang);

    // The device's own bytes, whichever view it gets otherwise.
    Options on_wire = opt;
    on_wire.universal = true;
    DeviceSession session(on_wire, false, qvr::hart::WireDevice::Accept::any);
    qvr::hart::WireDevice& wire = *session.wire();
    const bool described = wire.mismatch().empty();
    std::optional<std::u16string> module_name;
    if (described && !extended) module_name = wire.engine().name(number);
    // A device-specific command: only what the module describing the device marks as a read goes unasked.
    if (!confirmed && number >= 128 && !extended && !(module_name && wire.engine().operation(number) == HOST_OP_READ))
        refuse_unconfirmed(number,
                           module_name ? tool_text(Tx::send_changes, lang, {qvr::to_utf8(*module_name)})
                           : described ? tool_text(Tx::send_not_described, lang)
                                       : tool_text(Tx::send_foreign, lang),
                           lang);

    const uint8_t sent = extended ? 31 : static_cast<uint8_t>(number);
    // What needed --yes goes on the audit trail.
    const bool writes = number < 128 ? (!universal || universal->changes_device)
                                     : extended || !(module_name && wire.engine().operation(number) == HOST_OP_READ);
    auto exchange = [&] { return wire.transact(sent, data, false); };
    auto reply = writes ? decltype(exchange())(qvr::hart::fail("")) : exchange();
    if (writes)
        audited_send(session, "send", number, data, [&] {
            reply = exchange();
            if (!reply) throw OperationError{"send: " + failure_text(reply.take_error(), lang)};
            return static_cast<int>(reply->response_code());
        });
    if (!reply) throw OperationError{"send: " + failure_text(reply.take_error(), lang)};
    const int code = reply->response_code();
    std::string meaning = module_name && !reply->status.communication_error()
                              ? response_text(wire.engine(), number, code, lang)
                              : UniversalView::response_text(code, lang);
    std::string name = module_name ? qvr::to_utf8(*module_name) : universal ? universal->name : "";
    if (extended) name = "extended command " + std::to_string(number);

    // The fields of a universal reply, by the host's own reading of it.
    UniversalView view(session, lang);
    std::vector<qvr::hart::UniversalField> fields;
    std::string undecoded;
    const bool usable = !reply->status.communication_error() &&
                        (UniversalView::usable_reply(code) || (module_name && wire.engine().meaning(number, code) &&
                                                               !wire.engine().meaning(number, code)->error()));
    if (universal && universal->decoded && usable) {
        if (auto decoded = qvr::hart::decode_universal_reply(number, view.revision(), reply->data))
            fields = std::move(*decoded);
        else
            undecoded = decoded.error();
    }
    const std::vector<std::string> bits = reply->status.communication_error()
                                              ? std::vector<std::string>()
                                              : UniversalView::status_words(reply->device_status(), lang);

    std::string out;
    if (opt.json) {
        using Json = nlohmann::ordered_json;
        Json decoded = nullptr;
        for (const qvr::hart::UniversalField& f : fields) decoded[f.name] = item_json(view.item(f.name, &f));
        out = json_layout({{"command", sent},
                           {"extended_command", extended ? Json(number) : Json(nullptr)},
                           {"name", name.empty() ? Json(nullptr) : Json(name)},
                           {"response_code", code},
                           {"response_text", meaning},
                           {"device_status", reply->device_status()},
                           {"status", bits},
                           {"data", qvr::hart::hex_text(reply->data)},
                           {"fields", std::move(decoded)}},
                          0) +
              "\n";
    } else {
        const std::string what = name.empty() ? "command " + std::to_string(sent)
                                              : tool_text(Tx::command_what, lang, {std::to_string(sent), name});
        out = tool_text(Tx::universal_command_answered, lang, {what, std::to_string(code), meaning}) + "\n";
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", reply->device_status());
        out += tool_text(Tx::device_status, lang) + ": " + std::string(hex);
        if (bits.empty()) out += " (" + tool_text(Tx::none_set, lang) + ")";
        for (size_t i = 0; i < bits.size(); ++i) out += (i ? ", " : " (") + bits[i];
        out += bits.empty() ? "\n" : ")\n";
        out += "data (" + std::to_string(reply->data.size()) + " bytes)" +
               (reply->data.empty() ? "" : ": " + qvr::hart::hex_text(reply->data)) + "\n";
        for (const auto& f : fields) out += "  " + f.name + ": " + view.shown_text(f) + "\n";
        if (!undecoded.empty()) out += "  (not decoded: " + undecoded + ")\n";
    }
    std::fputs(out.c_str(), stdout);
    return usable ? 0 : 1;
}

}  // namespace ddhost
