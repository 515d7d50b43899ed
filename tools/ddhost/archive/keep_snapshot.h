// The archive as the commands use it: opened before the device is touched (a damaged or newer archive stops the
// command before anything is sent), a snapshot stored after an upload, a write or a download.
#pragma once

#include "archive/archive_store.h"
#include "config/config_file.h"
#include "ddhost.h"

#include <memory>
#include <string>

namespace ddhost {

class DeviceSession;

// Why a snapshot was taken, as stored.
namespace why {
inline constexpr const char* upload = "upload";
inline constexpr const char* before_download = "before-download";
inline constexpr const char* after_download = "after-download";
inline constexpr const char* after_write = "after-write";
inline constexpr const char* page = "page";
inline constexpr const char* import = "import";
}  // namespace why

// --archive FILE, else archive_path(); none (nullptr) with --no-archive.
std::unique_ptr<Archive> open_archive(const Options& opt);

// What the session knows of the device's identity: from its reply to command 0 on a wire, else the model's.
DeviceFacts device_facts(DeviceSession& session, const Configuration& config);

// Stores `config` (what the session's model holds when none is given) as a snapshot of the session's device.
// A snapshot that cannot be stored is a warning on standard error: the device was read or written all the same.
// Its number, or 0 when none was stored.
int64_t keep_snapshot(Archive* archive, DeviceSession& session, const std::string& why,
                      const Configuration* config = nullptr);
// The same for a configuration read in a session that has ended, of the device `facts` describe.
int64_t keep_snapshot(Archive* archive, const Configuration& config, const DeviceFacts& facts, const std::string& why);

// Whether a word names a snapshot: "@N" or "@latest".
bool names_snapshot(const std::string& word);
// The snapshot "@N" names, or "@latest" the newest (of the device of `long_address` when given). UsageError for
// a word that is neither, OperationError naming the archive when it holds no such snapshot.
Snapshot archived_side(Archive& archive, const std::string& which, const std::string& lang,
                       const std::string& long_address = "");

}  // namespace ddhost
