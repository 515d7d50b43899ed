// ddhost history [--device URL | --tag TAG | --long-address HEX] [--json] [--export FILE.json] [--import FILE]...:
// the devices the configuration archive knows and each one's snapshots, newest first, each with what changed
// since the one before it in the module's words, and the audit trail's writes that led to it. --import stores
// saved configuration files (upload --out) or an exported archive; --export writes the archive (or the device's
// part) as one JSON file that --import reads back: the archive is never the only copy.
#include "archive/archive_store.h"
#include "archive/config_compare.h"
#include "archive/history_view.h"
#include "archive/keep_snapshot.h"
#include "config/config_file.h"
#include "ddhost.h"
#include "format/tool_texts.h"
#include "format/tree_format.h"
#include "format/value_texts.h"
#include "model/loaded_model.h"
#include "session/device_session.h"
#include "session/device_values.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>

namespace ddhost {

using json = nlohmann::ordered_json;

namespace {

// The "format" tag every export carries and import_file looks for: a document whose "format" is
// this string is read as an exported archive, and any other document (or one with no "format") as
// a single saved configuration.
constexpr const char* kExportFormat = "qvr-archive";
// Written into each export beside the format; import_file reads only "format" and "snapshots", not
// this number.
constexpr int kExportVersion = 1;

// A snapshot's stored why key in the chosen language; a key outside the six known ones is shown as
// stored, e.g. one carried in by an imported file.
std::string why_text(const std::string& why, const std::string& lang) {
    static const std::map<std::string, Tx> words = {{why::upload, Tx::why_upload},
                                                    {why::before_download, Tx::why_before_download},
                                                    {why::after_download, Tx::why_after_download},
                                                    {why::after_write, Tx::why_after_write},
                                                    {why::page, Tx::why_page},
                                                    {why::import, Tx::why_import}};
    const auto it = words.find(why);
    return it == words.end() ? why : tool_text(it->second, lang);
}

// One audit write field as text: null is "?", a string without its JSON quotes, anything else as
// compact JSON with invalid UTF-8 replaced, so 4.5 shows as 4.5 and "mA" as mA.
std::string shown(const json& v) {
    if (v.is_null()) return "?";
    return v.is_string() ? v.get<std::string>() : v.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The device the options name: its long address, or empty for every device.
std::string chosen_device(const Options& opt, Archive& archive) {
    // Precedence: --long-address, then --tag, then --device; with none of them the empty result
    // means every device.
    if (opt.history.long_address) return *opt.history.long_address;
    if (opt.history.tag) {
        // The first record in archive.devices() order whose tag matches wins; a tag several
        // devices share resolves to that first one.
        for (const DeviceRecord& d : archive.devices())
            if (d.tag == *opt.history.tag) return d.facts.long_address;
        // An unknown tag is an error, not a fall-back to every device.
        throw OperationError{tool_text(Tx::history_no_device, opt.lang, {archive.path(), *opt.history.tag})};
    }
    if (!opt.device) return {};
    // --device: the device there says who it is.
    DeviceSession session(opt, false);
    // Only the three identity items are read; the long address is then derived from them by
    // device_facts, the same way the archive keys its records.
    read_from_device(session, {u"manufacturer_id", u"device_type", u"device_id"}, opt.lang);
    Configuration identity;
    // An item that does not read as an integer counts as 0.
    identity.manufacturer_id = integer_of(*session.model().value(u"manufacturer_id")).value_or(0);
    identity.device_type = integer_of(*session.model().value(u"device_type")).value_or(0);
    identity.device_id = integer_of(*session.model().value(u"device_id")).value_or(0);
    return device_facts(session, identity).long_address;
}

void import_file(Archive& archive, const std::string& path, const std::string& lang) {
    const nlohmann::json doc = read_document(path, lang);
    // A document that is not an object, or has no "format" key, falls through to the
    // single-configuration branch below.
    if (doc.is_object() && doc.value("format", "") == kExportFormat) {
        if (!doc.contains("snapshots") || !doc["snapshots"].is_array())
            throw OperationError{tool_text(Tx::history_not_importable, lang, {path})};
        // Each snapshot is stored and reported in file order, one new id per snapshot; when a
        // later entry is not importable, the entries before it have already been stored.
        for (const nlohmann::json& s : doc["snapshots"]) {
            if (!s.is_object() || !s.contains("configuration"))
                throw OperationError{tool_text(Tx::history_not_importable, lang, {path})};
            const Configuration config = configuration_of(s["configuration"], path, lang);
            // The snapshot's own long address, normalised; when it is missing or empty, the one
            // its configuration's identity gives is used.
            DeviceFacts facts{normal_long_address(s.value("long_address", "")), {}, {}, {}, {}};
            if (facts.long_address.empty()) facts.long_address = long_address_of(config);
            // Missing why, time, host or user fields fall back to the import why and empty texts.
            const int64_t id = archive.store(config, facts, s.value("why", why::import), s.value("taken_at", ""),
                                             s.value("host", ""), s.value("user", ""));
            std::printf("%s\n", tool_text(Tx::history_imported, lang, {path, std::to_string(id)}).c_str());
        }
        return;
    }
    // Anything else must be one saved configuration (upload --out); it is stored under the long
    // address its identity gives, with the import why.
    const Configuration config = configuration_of(doc, path, lang);
    const int64_t id = archive.store(config, {long_address_of(config), {}, {}, {}, {}}, why::import);
    std::printf("%s\n", tool_text(Tx::history_imported, lang, {path, std::to_string(id)}).c_str());
}

// An empty device exports every device and all their snapshots; otherwise only the records and
// snapshots of that long address.
void export_archive(Archive& archive, const std::string& device, const std::string& path, const std::string& lang) {
    json doc = {{"format", kExportFormat}, {"version", kExportVersion}};
    doc["devices"] = json::array();
    size_t devices = 0;
    for (const DeviceRecord& d : archive.devices())
        if (device.empty() || d.facts.long_address == device) {
            doc["devices"].push_back(device_json(d));
            ++devices;
        }
    doc["snapshots"] = json::array();
    const std::vector<SnapshotInfo> all = archive.snapshots(device);
    // Oldest first: an import numbers them in the order they were taken.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        const std::optional<Snapshot> s = archive.snapshot(it->id);
        // A snapshot that is listed but can no longer be loaded is skipped.
        if (!s) continue;
        json one = snapshot_info_json(s->info);
        // configuration_json yields text; parsing it back nests the configuration as a JSON object
        // instead of an escaped string.
        one["configuration"] = json::parse(configuration_json(s->config));
        doc["snapshots"].push_back(std::move(one));
    }
    write_whole(path, doc.dump(2) + "\n", lang);
    std::printf(
        "%s\n",
        tool_text(Tx::history_exported, lang, {std::to_string(all.size()), std::to_string(devices), path}).c_str());
}

}  // namespace

// Imports run before the device is chosen, so a --tag can find a device that was just imported and
// an export includes the new snapshots.
int cmd_history(const Options& opt) {
    const std::string& lang = opt.lang;
    if (!opt.positional.empty())
        throw UsageError{"history: " + tool_text(Tx::takes_no_arguments_got, lang, {"\"" + opt.positional[0] + "\""})};
    Archive archive(opt.archive.value_or(archive_path()), lang);
    for (const std::string& file : opt.history.import_files) import_file(archive, file, lang);
    const std::string device = chosen_device(opt, archive);
    // An export returns before anything is listed, even when files were imported too.
    if (opt.history.export_file) {
        export_archive(archive, device, *opt.history.export_file, lang);
        return 0;
    }
    // Imports alone only report each stored id; no history is listed.
    if (!opt.history.import_files.empty()) return 0;

    // The module is loaded only for listing, where changes are shown in its words; the archive
    // alone needs no device.
    const LoadedModule module = load_module(opt);
    auto model = build_model(module, opt, nullptr);
    ValueTexts texts(*model, lang);
    const std::vector<DeviceView> devices = history_view(archive, *model, texts, device);
    if (opt.json) {
        std::printf("%s\n", history_json(archive.path(), devices).dump(2).c_str());
        return 0;
    }
    // An empty archive with no device chosen prints one line and exits 0, since the loop below has
    // nothing to show; a chosen device with no records is an error.
    if (devices.empty() && device.empty())
        std::printf("%s\n", tool_text(Tx::history_empty, lang, {archive.path()}).c_str());
    if (devices.empty() && !device.empty())
        throw OperationError{tool_text(Tx::history_no_device, lang, {archive.path(), device})};
    for (const DeviceView& view : devices) {
        const DeviceRecord& d = view.device;
        std::printf("%s\n", tool_text(Tx::history_device, lang,
                                      {d.facts.long_address, d.tag, std::to_string(d.manufacturer_id),
                                       std::to_string(d.device_type), std::to_string(d.device_id), d.last_seen})
                                .c_str());
        // Snapshots come newest first, so the one before snapshot i is at i + 1.
        for (size_t i = 0; i < view.snapshots.size(); ++i) {
            const SnapshotView& s = view.snapshots[i];
            std::printf("  %s\n", tool_text(Tx::history_snapshot, lang,
                                            {std::to_string(s.info.id), s.info.taken_at, why_text(s.info.why, lang),
                                             s.info.user, s.info.host, s.info.module_version})
                                      .c_str());
            // Each audit write that led to this snapshot, one line each; missing fields show as
            // "?", a missing time or user as empty.
            for (const json& w : s.writes)
                std::printf("    %s\n", tool_text(Tx::history_write, lang,
                                                  {shown(w.value("variable", json())), shown(w.value("old", json())),
                                                   shown(w.value("new", json())), shown(w.value("command", json())),
                                                   shown(w.value("response_code", json())), w.value("time", ""),
                                                   w.value("user", "")})
                                            .c_str());
            // The snapshot marked first has nothing before it to compare with, so the i + 1
            // indexing below is reached only for the other snapshots.
            if (s.first) {
                std::printf("    %s\n", tool_text(Tx::history_first, lang).c_str());
                continue;
            }
            // "Unchanged" is printed, but comparison_lines still runs and may add lines of its
            // own.
            if (s.changes.same()) std::printf("    %s\n", tool_text(Tx::history_unchanged, lang).c_str());
            // Both sides are named as @id, the form download and the archive accept for a
            // snapshot.
            const std::string before = "@" + std::to_string(view.snapshots[i + 1].info.id);
            for (const std::string& line : comparison_lines(s.changes, before, "@" + std::to_string(s.info.id), lang))
                std::printf("    %s\n", line.c_str());
        }
    }
    return 0;
}

}  // namespace ddhost
