// The served device through the universal view: identity from command 0 and the universal identity reads, live
// values from the universal read commands, all decoded by the host (session/universal_view.h). The JSON has the
// module view's shapes; the identity adds "view": "universal" and the view's label, which is how the page knows.
#include "serve/served_device.h"

#include "format/tool_texts.h"
#include "format/value_texts.h"
#include "session/universal_view.h"

#include <qvr/hart/wire_device.h>
#include <qvr/refhost/dump.h>

namespace ddhost {

using qvr::hart::UniversalField;

namespace {

using Json = nlohmann::ordered_json;

// Builds one entry of the "items" array: "text" is what the page shows, and "value" is the raw
// JSON, which may be a number or a string.
Json item_json(const std::string& name, const std::string& label, const std::string& text, Json value) {
    return {{"name", name}, {"label", label}, {"text", text}, {"value", std::move(value)}};
}

// The live names, in the order their items are listed; each refresh reads all three in one call to
// view.read.
const std::vector<std::string> kLive = {"pv", "loop_current", "percent_of_range"};

}  // namespace

// Caches the extra identity fields in universal_identity_. universal_identity_json appends them
// after the fixed fields, so without this call only the fixed fields appear.
void ServedDevice::read_universal_identity() {
    UniversalView view(*session_, lang_);
    universal_identity_ = view.identity_fields();
}

std::string ServedDevice::universal_identity_json(const std::string& lang, bool token_required) {
    UniversalView view(*session_, lang);
    const qvr::hart::DeviceIdentity& id = view.identity();
    const std::string company = qvr::hart::company_name(session_->model(), id.manufacturer_id);
    // An unknown manufacturer falls back to a tool text that carries the numeric id.
    const std::string maker =
        company.empty() ? tool_text(Tx::universal_maker, lang, {std::to_string(id.manufacturer_id)}) : company;
    const std::string revision = std::to_string(id.universal_revision);
    Json items = Json::array();
    // An empty text falls back to the decimal of the value. The JSON value always stays the
    // number.
    const auto number = [&](const char* name, uint32_t value, const std::string& text) {
        items.push_back(
            item_json(name, UniversalView::label(name, lang), text.empty() ? std::to_string(value) : text, value));
    };
    // A known company is shown after the number, as in "26 (company)". An unknown one leaves just
    // "26".
    number("manufacturer_id", id.manufacturer_id,
           std::to_string(id.manufacturer_id) + (company.empty() ? "" : " (" + company + ")"));
    number("device_type", id.device_type, id.device_type_text());
    number("universal_revision", id.universal_revision, {});
    number("device_revision", id.device_revision, {});
    number("software_revision", id.software_revision, {});
    number("hardware_revision", id.hardware_revision, {});
    number("device_id", id.device_id, {});
    const std::string address = id.long_address_text();
    // The long address is a string in both "text" and "value".
    items.push_back(item_json("long_address", UniversalView::label("long_address", lang), address, address));
    for (const UniversalField& f : universal_identity_)
        items.push_back(
            item_json(f.name, UniversalView::label(f.name, lang), view.shown_text(f), UniversalView::value_json(f)));
    return json_text({{"view", "universal"},
                      {"label", view.title()},
                      {"device_name", tool_text(Tx::universal_device_name, lang, {revision, id.device_type_text()})},
                      {"manufacturer", maker},
                      {"url", session_->url().text},
                      {"where", where_json()},
                      {"offline", false},
                      {"items", std::move(items)},
                      {"token_required", token_required}});
}

std::string ServedDevice::universal_live(const std::string& lang) {
    UniversalView view(*session_, lang);
    std::string error;
    // A failed read changes neither device_status_ nor universal_values_. The page gets the error
    // together with the previous values.
    try {
        UniversalView::Reading reading = view.read(kLive, "serve");
        device_status_ = reading.device_status;
        universal_values_ = std::move(reading.values);
    } catch (const OperationError& e) {
        error = e.message;  // the values shown stay the last ones read, greyed by the page
    }
    Json items = Json::array();
    // Every live name gets an item. One never read successfully has only "name" and "label", with
    // no "text", "value" or "unit".
    for (const std::string& name : kLive) {
        Json item = {{"name", name}, {"label", UniversalView::label(name, lang)}};
        const auto found = universal_values_.find(name);
        if (found != universal_values_.end()) {
            const std::string unit = view.unit_text(found->second);
            item["text"] = view.value_text(found->second);
            item["value"] = UniversalView::value_json(found->second);
            // An empty unit text becomes JSON null rather than "".
            item["unit"] = unit.empty() ? Json(nullptr) : Json(unit);
        }
        items.push_back(std::move(item));
    }
    // Before any status has been read, device_status_ holds kNoDeviceStatus, so no status words
    // are sent.
    const bool known = device_status_ != kNoDeviceStatus;
    return live_json(error, known ? UniversalView::status_words(device_status_, lang) : std::vector<std::string>(),
                     std::move(items));
}

}  // namespace ddhost
