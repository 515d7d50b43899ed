// The served device through the universal view: identity from command 0 and the universal identity reads, live
// values from the universal read commands, all decoded by the host (session/universal_view.h). The JSON has the
// module view's shapes; the identity adds "view": "universal" and the view's label, which is how the page knows.
#include "serve/served_device.h"

#include "format/tool_texts.h"
#include "session/universal_view.h"

#include <qvr/hart/wire_device.h>
#include <qvr/refhost/dump.h>

namespace ddhost {

using qvr::hart::UniversalField;
using qvr::refhost::json_quote;

namespace {

std::string q(const std::string& text) { return json_quote(std::string_view(text)); }

std::string item_json(const std::string& name, const std::string& label, const std::string& text,
                      const std::string& value) {
    return "{\"name\":" + q(name) + ",\"label\":" + q(label) + ",\"text\":" + q(text) + ",\"value\":" + value + "}";
}

const std::vector<std::string> kLive = {"pv", "loop_current", "percent_of_range"};

}  // namespace

void ServedDevice::read_universal_identity() {
    UniversalView view(*session_, lang_);
    universal_identity_ = view.identity_fields();
}

std::string ServedDevice::universal_identity_json(const std::string& lang) {
    UniversalView view(*session_, lang);
    const qvr::hart::DeviceIdentity& id = view.identity();
    const std::string company = qvr::hart::company_name(session_->model(), id.manufacturer_id);
    const std::string maker =
        company.empty() ? tool_text(Tx::universal_maker, lang, {std::to_string(id.manufacturer_id)}) : company;
    const std::string revision = std::to_string(id.universal_revision);
    std::string items;
    const auto add = [&](const std::string& json) { items += (items.empty() ? "" : ",") + json; };
    const auto number = [&](const char* name, uint32_t value, const std::string& text) {
        add(item_json(name, UniversalView::label(name, lang), text.empty() ? std::to_string(value) : text,
                      std::to_string(value)));
    };
    number("manufacturer_id", id.manufacturer_id,
           std::to_string(id.manufacturer_id) + (company.empty() ? "" : " (" + company + ")"));
    number("device_type", id.device_type, id.device_type_text());
    number("universal_revision", id.universal_revision, {});
    number("device_revision", id.device_revision, {});
    number("software_revision", id.software_revision, {});
    number("hardware_revision", id.hardware_revision, {});
    number("device_id", id.device_id, {});
    const std::string address = id.long_address_text();
    add(item_json("long_address", UniversalView::label("long_address", lang), address, q(address)));
    for (const UniversalField& f : universal_identity_)
        add(item_json(f.name, UniversalView::label(f.name, lang), view.shown_text(f), UniversalView::json_value(f)));
    return "{\"view\":\"universal\",\"label\":" + q(view.title()) +
           ",\"device_name\":" + q(tool_text(Tx::universal_device_name, lang, {revision, id.device_type_text()})) +
           ",\"manufacturer\":" + q(maker) + ",\"url\":" + q(session_->url().text) + ",\"offline\":false,\"items\":[" +
           items + "]}";
}

std::string ServedDevice::universal_live(const std::string& lang) {
    UniversalView view(*session_, lang);
    std::string error;
    try {
        UniversalView::Reading reading = view.read(kLive, "serve");
        device_status_ = reading.device_status;
        universal_values_ = std::move(reading.values);
    } catch (const OperationError& e) {
        error = e.message;  // the values shown stay the last ones read, greyed by the page
    }
    std::string items;
    for (const std::string& name : kLive) {
        items += std::string(items.empty() ? "" : ",") + "{\"name\":" + q(name) +
                 ",\"label\":" + q(UniversalView::label(name, lang));
        const auto found = universal_values_.find(name);
        if (found != universal_values_.end()) {
            const std::string unit = view.unit_text(found->second);
            items += ",\"text\":" + q(view.value_text(found->second)) +
                     ",\"value\":" + UniversalView::json_value(found->second) +
                     ",\"unit\":" + (unit.empty() ? "null" : q(unit));
        }
        items += "}";
    }
    const bool known = device_status_ != kNoDeviceStatus;
    return live_json(error, known ? UniversalView::status_words(device_status_, lang) : std::vector<std::string>(),
                     items);
}

}  // namespace ddhost
