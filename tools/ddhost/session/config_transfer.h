// A configuration carried between the device and a file: what an upload reads and keeps, what a download
// writes against the values the session's model holds.
#pragma once

#include "config/config_file.h"
#include "session/device_session.h"

#include <string>
#include <vector>

namespace ddhost {

class ValueTexts;

// The variables an upload reads, in its order: the items of the module's upload_menu and upload_variables
// first (marked), then every other variable a read command carries. The status bytes are left out.
struct UploadItem {
    std::u16string name;
    bool upload = false;
};
std::vector<UploadItem> upload_items(DeviceSession& session);

// A setting: some write command carries it and the module does not class it as a measured value (dynamic),
// a diagnosis or a device reset, which a configuration must never write back.
bool is_setting(DeviceSession& session, std::u16string_view name);

// Every value the read commands carry, read from the device and kept as `ddhost upload` saves them.
Configuration uploaded_configuration(DeviceSession& session, const std::string& lang);
// The same values as the session's model holds them now, nothing read: what a write leaves, read back.
Configuration held_configuration(DeviceSession& session, const std::string& lang);
Configuration held_configuration(DeviceSession& session, const std::string& lang, const std::vector<UploadItem>& items);

// What a download of a configuration writes, against the values the session's model holds: the settings that
// differ (units before the values in them), then those that follow a differing one (an xy point's values its
// index: saved under the file's index, so written after it whatever the device shows), the settings whose
// device value is unknown, and the count of those the device holds already. The lock is never among them.
// Each change is judged as the write transaction will judge it, with the changes before it in place: one the
// module says is not valid in the state the download builds (a simulation value saved while simulation was
// off) is "not applicable now" and left out, so that what is valid of a configuration always goes back; the
// changes are ordered so that one made valid by another (simulation switched on) comes after it.
struct DownloadChange {
    std::u16string name;
    const ConfigEntry* entry = nullptr;
    bool follows = false;      // written because a differing setting changes it, not because it differs
    std::u16string after;      // for one that follows: the setting it follows
    std::string device_words;  // the device's value as shown, with its unit and enumeration text
    std::string file_words;    // the file's, as the device will show it once the changes before it are made
};
struct DownloadPlan {
    std::vector<DownloadChange> changes;         // in the order they are to be written
    std::vector<DownloadChange> not_applicable;  // not valid in the state the download builds: never sent
    std::vector<const ConfigEntry*> unknown;
    size_t unchanged = 0;
};
DownloadPlan download_plan(qvr::refhost::HostModel& model, ValueTexts& texts, const Configuration& config);

// One change in words: "NAME: OLD -> NEW", each value as shown with its unit.
std::string change_in_words(const DownloadChange& change);

}  // namespace ddhost
