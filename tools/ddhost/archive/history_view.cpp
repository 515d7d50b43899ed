/*
 * Builds the per-device history from the archive and the audit trail file. The whole trail is read
 * once. Then, for each archived device, its snapshots are loaded from oldest to newest. Each
 * snapshot is compared with the one before it in the shared scratch model, and it receives the
 * trail's "sent" records for that device that fall between the two timestamps. The views are kept
 * newest first, and history_json turns them into one JSON document with the device and snapshot
 * records.
 */
#include "archive/history_view.h"

#include "session/audit_trail.h"

#include <fstream>

namespace ddhost {

using json = nlohmann::ordered_json;

namespace {

std::vector<json> read_trail() {
    std::vector<json> out;
    std::ifstream in(audit_path());  // no trail: no writes recorded
    std::string line;
    while (std::getline(in, line)) {
        // Parsed without exceptions: a line that is not a JSON object with a string "time" is
        // skipped, so a damaged line loses only that record.
        json r = json::parse(line, nullptr, false);
        if (r.is_object() && r.contains("time") && r["time"].is_string()) out.push_back(std::move(r));
    }
    return out;
}

// The trail's completed writes to the device in (after, until]: what led from one snapshot to the next.
std::vector<json> writes_between(const std::vector<json>& trail, const std::string& long_address,
                                 const std::string& after, const std::string& until) {
    std::vector<json> out;
    for (const json& r : trail) {
        const std::string time = r.value("time", "");
        // Times are compared as text, so the trail and the archive must write them in one form
        // that sorts as text; an empty `after` lets every record up to `until` through.
        if (time <= after || time > until || r.value("event", "") != "sent") continue;
        const auto device = r.find("device");
        if (device == r.end() || !device->is_object()) continue;
        // The trail's address is normalized before matching, so "11 5E 04 A8 24" there matches
        // "115E04A824".
        if (normal_long_address(device->value("long_address", "")) == long_address) out.push_back(r);
    }
    return out;
}

// A revision that is absent becomes JSON null rather than 0.
json revision_json(const std::optional<int>& v) { return v ? json(*v) : json(nullptr); }

}  // namespace

json snapshot_info_json(const SnapshotInfo& s) {
    return {{"id", s.id},
            {"long_address", s.long_address},
            {"taken_at", s.taken_at},
            {"host", s.host},
            {"user", s.user},
            {"why", s.why},
            {"tag", s.tag},
            {"module_version", s.module_version}};
}

json device_json(const DeviceRecord& d) {
    return {{"long_address", d.facts.long_address},
            {"tag", d.tag},
            {"manufacturer_id", d.manufacturer_id},
            {"device_type", d.device_type},
            {"device_id", d.device_id},
            {"universal_revision", revision_json(d.facts.universal_revision)},
            {"device_revision", revision_json(d.facts.device_revision)},
            {"software_revision", revision_json(d.facts.software_revision)},
            {"hardware_revision", revision_json(d.facts.hardware_revision)},
            {"last_seen", d.last_seen}};
}

std::vector<DeviceView> history_view(Archive& archive, qvr::refhost::HostModel& model, ValueTexts& texts,
                                     const std::string& long_address) {
    const std::vector<json> trail = read_trail();
    std::vector<DeviceView> out;
    for (const DeviceRecord& d : archive.devices()) {
        // The filter matches the archived address exactly, with no normalizing here, so the caller
        // passes it in the archive's form.
        if (!long_address.empty() && d.facts.long_address != long_address) continue;
        DeviceView view{d, {}};
        const std::vector<SnapshotInfo> snaps = archive.snapshots(d.facts.long_address);
        // Oldest first, so that each is compared with the one read just before it.
        std::optional<Snapshot> before;
        // Reverse iteration over the newest-first list from snapshots().
        for (auto it = snaps.rbegin(); it != snaps.rend(); ++it) {
            std::optional<Snapshot> now = archive.snapshot(it->id);
            // A listed snapshot that does not load is skipped, and the next one is compared with
            // the last one that did load.
            if (!now) continue;
            SnapshotView one{*it, !before, {}, {}};
            // For the first loaded snapshot `after` is empty, so its writes run from the start of
            // the trail.
            one.writes = writes_between(trail, d.facts.long_address, before ? before->info.taken_at : "", it->taken_at);
            if (before) one.changes = compare_configurations(model, texts, before->config, now->config);
            // Inserting at the front turns the oldest-first walk back into newest-first order.
            view.snapshots.insert(view.snapshots.begin(), std::move(one));
            before = std::move(now);
        }
        out.push_back(std::move(view));
    }
    return out;
}

json history_json(const std::string& archive_path, const std::vector<DeviceView>& devices) {
    json all = json::array();
    for (const DeviceView& d : devices) {
        json dev = device_json(d.device);
        dev["snapshots"] = json::array();
        for (const SnapshotView& s : d.snapshots) {
            json one = snapshot_info_json(s.info);
            one["first"] = s.first;
            one["writes"] = s.writes;
            // A first snapshot gets no "changes" key at all, rather than an empty comparison.
            if (!s.first) one["changes"] = comparison_json(s.changes);
            dev["snapshots"].push_back(std::move(one));
        }
        all.push_back(std::move(dev));
    }
    return {{"archive", archive_path}, {"devices", std::move(all)}};
}

}  // namespace ddhost
