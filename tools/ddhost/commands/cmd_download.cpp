// ddhost download FILE.json [--yes]: the settings of a configuration file written back to the device.
//
// Before anything is sent the file is checked whole: readable, of this format, of a device type this module
// describes, every variable known to the module and every "setting" one that a write command carries; any
// failure is exit 1 with one line. Then the device is read, the file's settings that differ are listed, and with
// --yes (or "y" at a terminal's prompt) they are written by one write transaction (session/write_transaction.h):
// every value checked by the module first (one refused, nothing is sent), unit variables before the values in
// those units, one command per write command, each read back after. Measurements and read-only
// identity items are never written. The lock (security_locking) is never written either: writing a lock code is
// the user's decision, made with `ddhost write security_locking=CODE` before the download. Each item is reported
// as its command is answered (written, refused, or unknown: sent without a reply); a refusal by the device or a
// device lost part-way stops the download and leaves the rest "not written". A read the device answered in part with errors writes nothing. A setting the module's
// refresh relations make follow a differing one (an xy point's values follow its index) is written after it
// ("follows"), whatever the device shows before. Exit 1 when any setting was refused, did not read back as
// written, or the download stopped.
#include "config/config_file.h"
#include "config/config_values.h"
#include "ddhost.h"
#include "format/value_texts.h"
#include "session/device_session.h"
#include "session/write_check.h"
#include "session/write_transaction.h"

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
        changes.push_back({name, &e});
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
            changes.push_back({name, e});
            --unchanged;
        }
    std::stable_partition(changes.begin() + static_cast<std::ptrdiff_t>(differing), changes.end(), is_unit);
    for (const ConfigEntry* e : unknown)
        std::printf("unknown: %s: device value unknown, file %s\n", e->name.c_str(), e->value.dump().c_str());
    // The module checks each value against the device's others: with some unknown its verdict would not hold.
    if (std::string gaps = unread_summary(session); !gaps.empty())
        throw OperationError{"download: at the read, " + gaps +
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

    // One write transaction: every value checked by the module first (nothing is sent when one is refused),
    // then one command per write command, each item reported once its command is answered and read back, so
    // that a download cut short has said what was written. A refusal stops it there.
    size_t written = 0, refused = 0, unsure = unknown.size(), unsent = 0;
    std::vector<WriteRequest> requests;
    for (const Change& c : changes) requests.push_back({c.name, variant_of(c.entry->value)});
    WriteOptions options;
    options.on_item = [&](const WriteItem& item) {
        std::printf("%s\n", item_line(item, model, texts).c_str());
        std::fflush(stdout);
        switch (item.outcome) {
            case WriteItem::Outcome::written:
                ++written;
                break;
            case WriteItem::Outcome::refused:
                ++refused;
                break;
            case WriteItem::Outcome::unknown:
                ++unsure;
                break;
            case WriteItem::Outcome::not_sent:
                ++unsent;
                break;
        }
    };
    const WriteResult result = write_transaction(session, requests, lang, options);
    std::printf("%zu written, %zu refused, %zu unchanged", written, refused, unchanged);
    if (unsure) std::printf(", %zu unknown", unsure);
    if (unsent) std::printf(", %zu not written", unsent);
    std::printf("\n");
    std::fflush(stdout);
    if (!result.complete())
        throw OperationError{"download: " + result.why + (result.sent ? "; the download stopped there" : "")};
    return unsure ? 1 : 0;
}

}  // namespace ddhost
