// ddhost download FILE.json [--yes]: the settings of a configuration file written back to the device.
//
// Before anything is sent the file is checked whole: readable, of this format, of a device type this module
// describes, every variable known to the module and every "setting" one that a write command carries; any
// failure is exit 1 with one line. Then the device is read, the file's settings that differ are listed, and with
// --yes (or "y" at a terminal's prompt) they are written: unit variables before the values in those units, one
// command per write command, each checked by the module first and read back after. Measurements and read-only
// identity items are never written. The lock (security_locking) is never written either: writing a lock code is
// the user's decision, made with `ddhost write security_locking=CODE` before the download. Each item is reported
// as its command is answered (written, refused, or unknown: sent without a reply); a device lost part-way leaves
// the rest "not written". A read the device answered in part with errors writes nothing. A setting the module's
// refresh relations make follow a differing one (an xy point's values follow its index) is written after it
// ("follows"), whatever the device shows before. Exit 1 when any setting was refused, did not read back as
// written, or the download stopped.
#include "config/config_file.h"
#include "config/config_values.h"
#include "ddhost.h"
#include "format/value_texts.h"
#include "session/device_session.h"
#include "session/device_values.h"
#include "session/write_check.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace ddhost {

using namespace qvr::refhost;

namespace {

constexpr std::u16string_view kLockVariable = u"security_locking";

struct Change {
    std::u16string name;
    const ConfigEntry* entry = nullptr;
    qvr::Variant value;  // as the module checked it
    qvr::hart::Carrier carrier;
    std::string refusal;  // empty: written and read back
};

std::string shown(const VARIANT& v) { return json_value(v); }

// Everything that can be said about the file without the device.
void check_file(const Options& opt, const std::string& path, const Configuration& config) {
    const LoadedModule module = load_module(opt);
    auto model = build_model(module, opt, nullptr);
    qvr::hart::CommandEngine engine(*model);
    if (std::string why = configuration_refusal(*model, engine, config, path); !why.empty())
        throw OperationError{why + "; nothing sent"};
}

bool confirmed(size_t count) {
    if (!::isatty(STDIN_FILENO)) return false;
    std::printf("write %zu setting%s to the device? [y/N] ", count, count == 1 ? "" : "s");
    std::fflush(stdout);
    std::string answer;
    std::getline(std::cin, answer);
    return answer == "y" || answer == "Y" || answer == "yes";
}

}  // namespace

int cmd_download(const Options& opt) {
    if (opt.positional.size() != 1) throw UsageError{"download: give one configuration file"};
    const std::string& path = opt.positional.front();
    refuse_offline(device_url(opt), "download",
                   "download writes to a device (ddhost write changes a saved configuration)");
    const std::string& lang = opt.lang;
    const Configuration config = read_configuration(path);
    check_file(opt, path, config);

    DeviceSession session(opt, true);
    HostModel& model = session.model();
    auto& engine = session.engine();
    ValueTexts texts(model, lang);

    // The settings that differ, units first: a value is written in the unit the file gives it. A device value
    // the read did not give is unknown, never taken for a difference.
    std::vector<Change> changes;
    std::vector<const ConfigEntry*> unknown;
    size_t unchanged = 0;
    for (const ConfigEntry& e : config.variables) {
        const std::u16string name = qvr::from_utf8(e.name);
        if (!e.setting || e.value.is_null() || name == kLockVariable) continue;
        if (model.value(name)->vt == VT_EMPTY) {
            unknown.push_back(&e);
            continue;
        }
        if (same_value(*model.value(name), e.value)) {
            ++unchanged;
            continue;
        }
        changes.push_back({name, &e, {}, *engine.write_carrier(name), {}});
    }
    auto is_unit = [&](const Change& c) {
        return std::any_of(changes.begin(), changes.end(),
                           [&](const Change& o) { return texts.unit_variable(o.name) == c.name; });
    };
    std::stable_partition(changes.begin(), changes.end(), is_unit);

    for (const Change& c : changes)
        std::printf("differs: %s: device %s, file %s\n", qvr::to_utf8(c.name).c_str(),
                    shown(*model.value(c.name)).c_str(), c.entry->value.dump().c_str());
    // A setting the device gives anew when a differing one changes (the xy point selected by its index) was saved
    // under the file's value of that one: the device's value now is no measure of it, so it is written after.
    auto in_file = [&](std::u16string_view name) -> const ConfigEntry* {
        for (const ConfigEntry& e : config.variables)
            if (e.setting && !e.value.is_null() && qvr::from_utf8(e.name) == name && name != kLockVariable) return &e;
        return nullptr;
    };
    auto listed = [&](std::u16string_view name) {
        return std::any_of(changes.begin(), changes.end(), [&](const Change& c) { return c.name == name; }) ||
               std::any_of(unknown.begin(), unknown.end(),
                           [&](const ConfigEntry* e) { return qvr::from_utf8(e->name) == name; });
    };
    const size_t differing = changes.size();
    for (size_t i = 0; i < differing; ++i)
        for (const std::u16string& name : follows_from(model, changes[i].name, in_file)) {
            if (listed(name)) continue;
            const ConfigEntry* e = in_file(name);
            std::printf("follows %s: %s: file %s\n", qvr::to_utf8(changes[i].name).c_str(), e->name.c_str(),
                        e->value.dump().c_str());
            changes.push_back({name, e, {}, *engine.write_carrier(name), {}});
            --unchanged;
        }
    std::stable_partition(changes.begin() + static_cast<std::ptrdiff_t>(differing), changes.end(), is_unit);
    for (const ConfigEntry* e : unknown)
        std::printf("unknown: %s: device value unknown, file %s\n", e->name.c_str(), e->value.dump().c_str());
    // The module checks each value against the device's others: with some unknown its verdict would not hold.
    if (const auto& unread = session.unread(); !unread.empty())
        throw OperationError{"download: at the read, " + unread.front() +
                             (unread.size() > 1 ? " (and " + std::to_string(unread.size() - 1) + " more)" : "") +
                             "; nothing written (try again when the device answers)"};
    if (changes.empty() && !unknown.empty()) {
        std::printf("nothing to write: %zu unchanged, %zu unknown\n", unchanged, unknown.size());
        return 1;
    }
    if (changes.empty()) {
        std::printf("the device holds every setting of %s (%zu unchanged)\n", path.c_str(), unchanged);
        return 0;
    }
    if (!opt.yes && !confirmed(changes.size())) {
        std::printf("nothing written (give --yes to write these %zu settings)\n", changes.size());
        return 0;
    }

    // One command per write command, in the order of its first change; the module checks each value against
    // the device's values as they are by then (a unit written first changes the range of what follows). Each
    // item is reported once its command is answered and read back, so that a download cut short has said
    // what was written.
    size_t written = 0, refused = 0, unsure = unknown.size(), unsent = 0;
    auto summary = [&] {
        std::printf("%zu written, %zu refused, %zu unchanged", written, refused, unchanged);
        if (unsure) std::printf(", %zu unknown", unsure);
        if (unsent) std::printf(", %zu not written", unsent);
        std::printf("\n");
        std::fflush(stdout);
    };
    auto report = [&](const Change& c) {
        const std::string name = qvr::to_utf8(c.name);
        if (c.refusal.empty() && !same_value(*model.value(c.name), c.entry->value)) {
            std::printf("refused: %s: reads back %s, not %s\n", name.c_str(), shown(*model.value(c.name)).c_str(),
                        c.entry->value.dump().c_str());
            ++refused;
        } else if (!c.refusal.empty()) {
            std::printf("refused: %s: %s\n", name.c_str(), c.refusal.c_str());
            ++refused;
        } else {
            // Where the display rounds what was written, both are said: "7.5 (shown as 8 s)".
            std::string display;
            if (auto var = model.computed<HostVariable>(c.name); var && !texts.exact_text(*var).empty()) {
                display = texts.value_text(*var);
                display.erase(0, display.find_first_not_of(' '));  // the display format's field width
                if (std::string unit = texts.unit_text(c.name, *var); !unit.empty()) display += " " + unit;
                display = " (shown as " + display + ")";
            }
            std::printf("written: %s = %s%s\n", name.c_str(), c.entry->value.dump().c_str(), display.c_str());
            ++written;
        }
        std::fflush(stdout);
    };
    std::vector<qvr::hart::Carrier> done;
    // Past a lost device: what is left was not sent, and the line that ends the download says why.
    auto cut_short = [&](size_t from, const std::string& why) {
        for (size_t j = from; j < changes.size(); ++j)
            if (std::find(done.begin(), done.end(), changes[j].carrier) == done.end()) {
                std::printf("not written: %s: not sent\n", qvr::to_utf8(changes[j].name).c_str());
                ++unsent;
            }
        summary();
        return OperationError{"download: " + why + "; the download stopped there"};
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        const auto carrier = changes[i].carrier;
        if (std::find(done.begin(), done.end(), carrier) != done.end()) continue;
        done.push_back(carrier);
        std::vector<Change*> group;
        for (Change& c : changes)
            if (c.carrier == carrier) group.push_back(&c);
        for (Change* c : group) {
            WriteCheck check = check_write(model, c->name, *variant_of(c->entry->value), lang);
            if (!check.refusal.empty()) c->refusal = "the module refuses it: " + check.refusal;
            c->value = std::move(check.value);
        }
        if (std::any_of(group.begin(), group.end(), [](const Change* c) { return !c->refusal.empty(); })) {
            for (Change* c : group) {
                if (c->refusal.empty()) c->refusal = "not sent: its command also carries a refused value";
                report(*c);
            }
            continue;
        }
        for (Change* c : group) model.set_value(c->name, *c->value);
        DeviceReply reply;
        try {
            reply = session.send(carrier);
        } catch (const OperationError& e) {
            // The request may have reached the device before the link went.
            for (Change* c : group) {
                std::printf("unknown: %s: sent, no reply (the device may hold it)\n", qvr::to_utf8(c->name).c_str());
                ++unsure;
            }
            throw cut_short(i, e.message);
        }
        const auto meaning = engine.meaning(carrier.command, reply.response_code);
        if (reply.response_code != 0 && (!meaning || meaning->error())) {
            const std::string why = "the device refused command " + std::to_string(carrier.command) +
                                    ": response code " + std::to_string(reply.response_code) + " (" +
                                    response_text(engine, carrier.command, reply.response_code, lang) + ")";
            for (Change* c : group) c->refusal = why;
        }
        // What the device holds now, refused or not: the next command's other items go out as the device has them.
        std::vector<std::u16string> names;
        for (Change* c : group) names.push_back(c->name);
        try {
            read_from_device(session, texts.with_unit_variables(names), lang);
        } catch (const OperationError& e) {
            for (Change* c : group)
                if (!c->refusal.empty()) {
                    report(*c);
                } else {
                    std::printf("unknown: %s: the device took it, not read back\n", qvr::to_utf8(c->name).c_str());
                    ++unsure;
                }
            throw cut_short(i, "reading back: " + e.message);
        }
        for (Change* c : group) report(*c);
    }
    summary();
    return refused || unsure ? 1 : 0;
}

}  // namespace ddhost
