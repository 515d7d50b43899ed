// The configuration archive: every configuration ddhost read from or wrote to a device, kept as a snapshot in
// one SQLite database, with the devices they came from. Many processes (commands and `serve`) store into it at
// once: WAL, a busy timeout and one short write transaction a snapshot. The schema carries its version; an
// older one is migrated when opened, a newer or damaged file is refused and left exactly as it was. The tables
// and queries use SQL that a server database (PostgreSQL) runs as it stands.
#pragma once

#include "config/config_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace ddhost {

// QVR_ARCHIVE, else $XDG_DATA_HOME/ddhost/archive.db, else ~/.local/share/ddhost/archive.db.
std::string archive_path();

// What the device says of itself beside the configuration: its long address (10 hex digits) and revisions.
struct DeviceFacts {
    std::string long_address;
    std::optional<int> universal_revision, device_revision, software_revision, hardware_revision;
};

// One snapshot without its values: when, where from and why it was taken.
struct SnapshotInfo {
    int64_t id = 0;
    std::string long_address, taken_at, host, user, why, tag;
    std::string module_version;
};

struct DeviceRecord {
    DeviceFacts facts;
    int64_t manufacturer_id = 0, device_type = 0, device_id = 0;
    std::string tag, last_seen;
};

struct Snapshot {
    SnapshotInfo info;
    Configuration config;
};

class Archive {
public:
    // The schema version this ddhost writes; it reads and migrates every older one.
    static constexpr int kSchemaVersion = 2;

    // Opens the archive, creating it (and its folders) when there is none. OperationError in one line, the
    // file untouched, when it is no database, is damaged, or a newer ddhost made it.
    Archive(std::string path, std::string lang);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    const std::string& path() const { return path_; }

    // Stores a snapshot, taken now by this user on this host, and the device as last seen; its number (@N).
    // `taken_at` empty: now.
    int64_t store(const Configuration& config, const DeviceFacts& facts, const std::string& why,
                  const std::string& taken_at = "", const std::string& host = "", const std::string& user = "");

    std::vector<DeviceRecord> devices();
    // Newest first; of one device when `long_address` is given.
    std::vector<SnapshotInfo> snapshots(const std::string& long_address = "");
    std::optional<Snapshot> snapshot(int64_t id);

private:
    void migrate();
    [[noreturn]] void fail(const std::string& what);

    std::string path_, lang_;
    sqlite3* db_ = nullptr;
};

// The long address a configuration's identity gives, as the simulation and a saved file state it.
std::string long_address_of(const Configuration& config);
// "115E04A824" from "11 5E 04 A8 24", "115e04a824" or that; empty when it is not 5 bytes in hex.
std::string normal_long_address(const std::string& text);

}  // namespace ddhost
