// The archive's history as every face shows it (`ddhost history`, the page's History pane): each device and its
// snapshots, newest first, each with what changed since the one before in the module's words and the audit
// trail's writes that led to it.
#pragma once

#include "archive/archive_store.h"
#include "archive/config_compare.h"

#include <qvr/refhost/model.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ddhost {

class ValueTexts;

struct SnapshotView {
    SnapshotInfo info;
    bool first = false;                          // the device's first snapshot: nothing to compare with
    std::vector<nlohmann::ordered_json> writes;  // the audit trail's records of the writes before it
    ConfigComparison changes;                    // since the snapshot before
};
struct DeviceView {
    DeviceRecord device;
    std::vector<SnapshotView> snapshots;
};

// Every device of the archive, or the one of `long_address`; `model` is a scratch model of the module.
std::vector<DeviceView> history_view(Archive& archive, qvr::refhost::HostModel& model, ValueTexts& texts,
                                     const std::string& long_address = "");
// {"archive": PATH, "devices": [{device..., "snapshots": [{info..., "first", "writes", "changes"}]}]}
nlohmann::ordered_json history_json(const std::string& archive_path, const std::vector<DeviceView>& devices);

nlohmann::ordered_json snapshot_info_json(const SnapshotInfo& info);
nlohmann::ordered_json device_json(const DeviceRecord& device);

}  // namespace ddhost
