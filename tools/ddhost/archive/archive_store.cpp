#include "archive/archive_store.h"

#include "archive/sqlite_library.h"
#include "ddhost.h"
#include "format/tool_texts.h"
#include "session/audit_trail.h"

#include <qvr/hart/device_identity.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ddhost {

namespace {

// An unset variable and an empty one both give "", so callers only test for empty.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Each step of the schema, from nothing to kSchemaVersion: step N makes version N + 1. A step is never changed
// once released (archives made by it exist); a new version adds a step.
const char* const kMigrations[] = {
    // 1: devices, snapshots and their values.
    "CREATE TABLE archive_schema (version INTEGER NOT NULL);"
    "CREATE TABLE devices ("
    " long_address VARCHAR(10) PRIMARY KEY,"
    " manufacturer_id INTEGER NOT NULL,"
    " device_type INTEGER NOT NULL,"
    " device_id INTEGER NOT NULL,"
    " tag VARCHAR(64) NOT NULL,"
    " last_seen VARCHAR(32) NOT NULL);"
    "CREATE TABLE snapshots ("
    " id INTEGER PRIMARY KEY,"
    " long_address VARCHAR(10) NOT NULL REFERENCES devices (long_address),"
    " taken_at VARCHAR(32) NOT NULL,"
    " host_name VARCHAR(255) NOT NULL,"
    " user_name VARCHAR(255) NOT NULL,"
    " reason VARCHAR(32) NOT NULL,"
    " tag VARCHAR(64) NOT NULL,"
    " module_manufacturer VARCHAR(255) NOT NULL,"
    " module_device VARCHAR(255) NOT NULL,"
    " module_version VARCHAR(64) NOT NULL);"
    "CREATE TABLE snapshot_values ("
    " snapshot_id INTEGER NOT NULL REFERENCES snapshots (id),"
    " seq INTEGER NOT NULL,"
    " name VARCHAR(255) NOT NULL,"
    " value_json TEXT NOT NULL,"
    " unit VARCHAR(64),"
    " setting SMALLINT NOT NULL,"
    " in_upload SMALLINT NOT NULL,"
    " PRIMARY KEY (snapshot_id, seq));"
    "INSERT INTO archive_schema (version) VALUES (0);",
    // 2: the device's revisions as last seen; a device's snapshots found without a scan.
    "ALTER TABLE devices ADD COLUMN universal_revision INTEGER;"
    "ALTER TABLE devices ADD COLUMN device_revision INTEGER;"
    "ALTER TABLE devices ADD COLUMN software_revision INTEGER;"
    "ALTER TABLE devices ADD COLUMN hardware_revision INTEGER;"
    "CREATE INDEX snapshots_by_device ON snapshots (long_address, id);",
};
// One step per version: a step added without raising kSchemaVersion, or the reverse, stops the
// build.
static_assert(std::size(kMigrations) == Archive::kSchemaVersion);

// The library an open archive was opened with: loaded by then.
const SqliteLibrary& lib() {
    std::string why;
    // The reason text is discarded and the pointer is dereferenced unchecked, so this is only
    // valid after the Archive constructor's own sqlite_library call has succeeded.
    return *sqlite_library(why);
}

// A statement, finalized on every way out.
class Statement {
public:
    // A failed prepare leaves st_ null; step() then returns the connection's error code, so the
    // caller sees the failure at its first step.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (lib().prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) st_ = nullptr;
    }
    // Runs on every way out of the scope, including the exceptions fail() throws mid-method.
    ~Statement() { lib().finalize(st_); }
    // Copying is deleted so that one statement handle is never finalized twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return st_ != nullptr; }
    // Ready to run again with new values.
    Statement& reset() {
        // reset alone would keep the previous bindings; clear_bindings sets every parameter back
        // to NULL, so a row cannot inherit values from the row before it.
        lib().reset(st_);
        lib().clear_bindings(st_);
        return *this;
    }
    Statement& bind(int at, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, because the bound string may be a
        // temporary (such as e.value.dump()) that is gone before step().
        lib().bind_text(st_, at, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int at, int64_t value) {
        lib().bind_int64(st_, at, value);
        return *this;
    }
    Statement& bind(int at, const std::optional<int>& value) {
        // An empty optional binds SQL NULL; in store() the COALESCE clauses then keep the revision
        // already stored.
        value ? lib().bind_int64(st_, at, *value) : lib().bind_null(st_, at);
        return *this;
    }
    Statement& bind(int at, const std::optional<std::string>& value) {
        return value ? bind(at, *value) : (lib().bind_null(st_, at), *this);
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return st_ ? lib().step(st_) : lib().errcode(db_); }
    std::string text(int col) const {
        const unsigned char* t = lib().column_text(st_, col);
        // A NULL column reads as "".
        return t ? reinterpret_cast<const char*>(t) : "";
    }
    int64_t whole(int col) const { return lib().column_int64(st_, col); }
    // Tells NULL apart from 0, which column_int alone returns for both.
    std::optional<int> maybe(int col) const {
        if (lib().column_type(st_, col) == SQLITE_NULL) return std::nullopt;
        return lib().column_int(st_, col);
    }
    bool null(int col) const { return lib().column_type(st_, col) == SQLITE_NULL; }

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

// Creates the folders on the way to the file, each 0700 (the archive says who changed what).
void make_folders(const std::string& path) {
    // Starts at index 1 so the leading '/' of an absolute path is not taken for a folder: for
    // "/a/b/archive.db" it makes "/a", then "/a/b", never the file itself. Folders that already
    // exist keep their modes.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (::mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) return;  // open says why
}

// What a file must begin with to be a database at all: anything else is refused before SQLite touches it.
bool database_header(const std::string& path, bool& exists) {
    // O_NONBLOCK and O_NOCTTY keep the probe from blocking on a FIFO or making a terminal the
    // controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    exists = fd >= 0;
    // A missing file passes (true, exists false) so the constructor creates it; every other open
    // error refuses the path.
    if (fd < 0) return errno == ENOENT;
    struct stat st {};
    char head[16] = {};
    // Only regular files pass: a directory, FIFO or device node is refused even when readable.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const ssize_t n = regular && st.st_size > 0 ? ::read(fd, head, sizeof head) : 0;
    ::close(fd);
    if (!regular) return false;
    // A zero-length file passes because SQLite treats it as a new, empty database. The 16 compared
    // bytes include the literal's closing NUL, matching SQLite's file header exactly.
    return st.st_size == 0 || (n == 16 && std::memcmp(head, "SQLite format 3", 16) == 0);
}

std::string host_name() {
    char name[256] = {};
    // One byte is held back and the buffer starts zeroed, so the name stays NUL-terminated even if
    // gethostname truncates it.
    if (::gethostname(name, sizeof name - 1) == 0 && name[0]) return name;
    return "localhost";
}

}  // namespace

// Order of choice: QVR_ARCHIVE as given, then XDG_DATA_HOME if absolute, then HOME, then the
// user's password-database entry.
std::string archive_path() {
    if (std::string set = env("QVR_ARCHIVE"); !set.empty()) return set;
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require.
    if (std::string data = env("XDG_DATA_HOME"); !data.empty() && data[0] == '/') return data + "/ddhost/archive.db";
    std::string home = env("HOME");
    // If HOME is unset and the password entry gives nothing either, home stays "" and the path
    // becomes "/.local/share/ddhost/archive.db".
    if (home.empty())
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    return home + "/.local/share/ddhost/archive.db";
}

// Drops the separators ' ', ':' and '-' and upper-cases hex digits; any other character, or a
// digit count other than 10, gives "". For example "26-4f:00 12 34" becomes "264F001234".
std::string normal_long_address(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == ':' || c == '-') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out.size() == 10 ? out : std::string();
}

std::string long_address_of(const Configuration& config) {
    qvr::hart::DeviceIdentity id;
    // The casts keep only the low 8 bits of manufacturer_id and device_type and 32 bits of
    // device_id; the text is then normalized, so the result is "" unless it yields exactly ten hex
    // digits.
    id.address_high = static_cast<uint8_t>(config.manufacturer_id);
    id.address_low = static_cast<uint8_t>(config.device_type);
    id.device_id = static_cast<uint32_t>(config.device_id);
    return normal_long_address(id.long_address_text());
}

Archive::Archive(std::string path, std::string lang) : path_(std::move(path)), lang_(std::move(lang)) {
    // Loaded first: every lib() call below depends on it.
    if (std::string why; !sqlite_library(why)) throw OperationError{tool_text(Tx::archive_failed, lang_, {path_, why})};
    make_folders(path_);
    bool exists = false;
    if (!database_header(path_, exists))
        throw OperationError{
            tool_text(Tx::archive_damaged, lang_, {path_, tool_text(Tx::archive_not_database, lang_)})};
    // The O_EXCL open fails if another process created the file after the header check; that file
    // is then opened as is. Mode 0600 applies only to a file made here.
    if (!exists) {
        // Created by us, readable by the user alone: it says who changed what.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    // A refusal leaves no connection behind (the destructor does not run for a constructor that throws).
    try {
        // Without SQLITE_OPEN_CREATE the file must already exist, as made above;
        // SQLITE_OPEN_NOFOLLOW refuses a path that is a symbolic link.
        if (lib().open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK)
            fail("open");
        // Other ddhost processes may be storing: wait for them rather than fail.
        lib().busy_timeout(db_, 20000);
        // Foreign-key enforcement is a per-connection setting, so each open turns it on; the
        // schema's REFERENCES clauses are only checked while it is on. Its result is not checked.
        lib().exec(db_, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
        migrate();
        // WAL once the file is known to be ours: readers never wait for a writer.
        if (lib().exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) != SQLITE_OK) fail("WAL");
    } catch (...) {
        // SQLite can hand back a connection even when open fails, so it is closed here as well.
        lib().close(db_);
        db_ = nullptr;
        throw;
    }
}

Archive::~Archive() { lib().close(db_); }

void Archive::fail(const std::string& what) {
    // The mask keeps the primary result code of the extended one, so every CORRUPT or NOTADB
    // variant is caught below; with no connection the failure counts as SQLITE_CANTOPEN.
    const int code = db_ ? lib().extended_errcode(db_) & 0xff : SQLITE_CANTOPEN;
    const std::string why = db_ ? lib().errmsg(db_) : "cannot open";
    // ROLLBACK is sent whether or not a transaction is open; its result is ignored. fail() throws
    // on every path.
    if (db_) lib().exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
        throw OperationError{tool_text(Tx::archive_damaged, lang_, {path_, why})};
    throw OperationError{tool_text(Tx::archive_failed, lang_, {path_, what + ": " + why})};
}

void Archive::migrate() {
    // One writer at a time: of two processes opening a new archive, the second sees the first one's schema.
    if (lib().exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) fail("begin");
    // Zero tables marks a new, empty file, which starts at version 0 and gets every step.
    int tables = 0;
    {
        Statement count(db_, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'");
        if (count.step() != SQLITE_ROW) fail("read");
        tables = static_cast<int>(count.whole(0));
    }
    // A damaged file is found before anything is written or sent, not half-way through a snapshot.
    {
        // quick_check returns the single row "ok" when it finds nothing; otherwise its first row
        // describes the first problem, which becomes the reported reason.
        Statement check(db_, "PRAGMA quick_check");
        if (check.step() != SQLITE_ROW) fail("read");
        if (check.text(0) != "ok") {
            const std::string why = check.text(0);
            lib().exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw OperationError{tool_text(Tx::archive_damaged, lang_, {path_, why})};
        }
    }
    int version = 0;
    if (tables > 0) {
        Statement read(db_, "SELECT version FROM archive_schema");
        // Tables without a readable archive_schema row mean the database belongs to something
        // else.
        if (!read.ok() || read.step() != SQLITE_ROW) {
            lib().exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw OperationError{
                tool_text(Tx::archive_damaged, lang_, {path_, tool_text(Tx::archive_not_ours, lang_)})};
        }
        version = static_cast<int>(read.whole(0));
    }
    if (version > kSchemaVersion) {
        lib().exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw OperationError{
            tool_text(Tx::archive_newer, lang_, {path_, std::to_string(version), std::to_string(kSchemaVersion)})};
    }
    // For example a version-1 archive runs only kMigrations[1], which makes version 2. If any step
    // fails, fail() rolls back the whole transaction, earlier steps included.
    for (int step = version; step < kSchemaVersion; ++step)
        if (lib().exec(db_, kMigrations[step], nullptr, nullptr, nullptr) != SQLITE_OK) fail("migrate");
    // Steps leave the stored version as they found it (step 1 inserts 0), so it is set here once
    // all of them have run.
    if (version < kSchemaVersion) {
        Statement set(db_, "UPDATE archive_schema SET version = ?");
        if (set.bind(1, int64_t{kSchemaVersion}).step() != SQLITE_DONE) fail("migrate");
    }
    if (lib().exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail("commit");
}

int64_t Archive::store(const Configuration& config, const DeviceFacts& facts, const std::string& why,
                       const std::string& taken_at, const std::string& host, const std::string& user) {
    // An empty taken_at means "now", and the same time goes into the device's last_seen and the
    // snapshot.
    const std::string when = taken_at.empty() ? audit_now() : taken_at;
    // IMMEDIATE takes the write lock at once, which the MAX(id) numbering below depends on.
    if (lib().exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) fail("begin");
    // An existing device row has its numbers, tag and last_seen overwritten; a revision is
    // replaced only when this call supplies one, otherwise COALESCE keeps the stored value.
    Statement device(db_,
                     "INSERT INTO devices (long_address, manufacturer_id, device_type, device_id, tag, last_seen,"
                     " universal_revision, device_revision, software_revision, hardware_revision)"
                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                     " ON CONFLICT (long_address) DO UPDATE SET manufacturer_id = excluded.manufacturer_id,"
                     " device_type = excluded.device_type, device_id = excluded.device_id, tag = excluded.tag,"
                     " last_seen = excluded.last_seen,"
                     " universal_revision = COALESCE(excluded.universal_revision, devices.universal_revision),"
                     " device_revision = COALESCE(excluded.device_revision, devices.device_revision),"
                     " software_revision = COALESCE(excluded.software_revision, devices.software_revision),"
                     " hardware_revision = COALESCE(excluded.hardware_revision, devices.hardware_revision)");
    device.bind(1, facts.long_address)
        .bind(2, config.manufacturer_id)
        .bind(3, config.device_type)
        .bind(4, config.device_id)
        .bind(5, config.tag)
        .bind(6, when)
        .bind(7, facts.universal_revision)
        .bind(8, facts.device_revision)
        .bind(9, facts.software_revision)
        .bind(10, facts.hardware_revision);
    if (device.step() != SQLITE_DONE) fail("store");
    // Numbers are given here, not by the database, the same on every back-end; the write lock is held.
    int64_t id = 0;
    {
        // Ids of 1, 2 and 5 give 6; an empty table gives 1.
        Statement next(db_, "SELECT COALESCE(MAX(id), 0) + 1 FROM snapshots");
        if (next.step() != SQLITE_ROW) fail("store");
        id = next.whole(0);
    }
    Statement snap(db_,
                   "INSERT INTO snapshots (id, long_address, taken_at, host_name, user_name, reason, tag,"
                   " module_manufacturer, module_device, module_version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // An empty host or user is filled from the local host name or login_name().
    snap.bind(1, id)
        .bind(2, facts.long_address)
        .bind(3, when)
        .bind(4, host.empty() ? host_name() : host)
        .bind(5, user.empty() ? login_name() : user)
        .bind(6, why)
        .bind(7, config.tag)
        .bind(8, config.module_manufacturer)
        .bind(9, config.module_device)
        .bind(10, config.module_version);
    if (snap.step() != SQLITE_DONE) fail("store");
    Statement value(db_,
                    "INSERT INTO snapshot_values (snapshot_id, seq, name, value_json, unit, setting, in_upload)"
                    " VALUES (?, ?, ?, ?, ?, ?, ?)");
    // seq counts from 0 in config.variables order; snapshot() reads values back ORDER BY seq,
    // which restores that order.
    int64_t seq = 0;
    for (const ConfigEntry& e : config.variables) {
        value.reset()
            .bind(1, id)
            .bind(2, seq++)
            .bind(3, e.name)
            .bind(4, e.value.dump())
            .bind(5, e.unit)
            .bind(6, int64_t{e.setting})
            .bind(7, int64_t{e.upload});
        if (value.step() != SQLITE_DONE) fail("store");
    }
    if (lib().exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail("commit");
    return id;
}

std::vector<DeviceRecord> Archive::devices() {
    Statement q(db_,
                "SELECT long_address, manufacturer_id, device_type, device_id, tag, last_seen, universal_revision,"
                " device_revision, software_revision, hardware_revision FROM devices ORDER BY last_seen DESC");
    std::vector<DeviceRecord> out;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        DeviceRecord d;
        // Columns 6 to 9 may be NULL: they were added in schema step 2 and stay NULL until a store
        // supplies them.
        d.facts = {q.text(0), q.maybe(6), q.maybe(7), q.maybe(8), q.maybe(9)};
        d.manufacturer_id = q.whole(1);
        d.device_type = q.whole(2);
        d.device_id = q.whole(3);
        d.tag = q.text(4);
        d.last_seen = q.text(5);
        out.push_back(std::move(d));
    }
    // The loop stops on anything but a row; only SQLITE_DONE counts as finishing, any other code
    // throws.
    if (rc != SQLITE_DONE) fail("read");
    return out;
}

namespace {

// The trailing space lets a WHERE or ORDER BY clause be appended directly. Column order matters:
// info_of reads 0 to 7 and snapshot() reads 8 and 9.
constexpr const char* kSnapshotColumns =
    "SELECT id, long_address, taken_at, host_name, user_name, reason, tag, module_version, module_manufacturer,"
    " module_device FROM snapshots ";

SnapshotInfo info_of(const Statement& q) {
    // Reads the first eight columns in order; module_manufacturer and module_device are left to
    // snapshot().
    return {q.whole(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5), q.text(6), q.text(7)};
}

}  // namespace

std::vector<SnapshotInfo> Archive::snapshots(const std::string& long_address) {
    const std::string sql =
        std::string(kSnapshotColumns) + (long_address.empty() ? "" : "WHERE long_address = ? ") + "ORDER BY id DESC";
    Statement q(db_, sql.c_str());
    if (!long_address.empty()) q.bind(1, long_address);
    std::vector<SnapshotInfo> out;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) out.push_back(info_of(q));
    if (rc != SQLITE_DONE) fail("read");
    return out;
}

std::optional<Snapshot> Archive::snapshot(int64_t id) {
    Statement q(db_, (std::string(kSnapshotColumns) + "WHERE id = ?").c_str());
    q.bind(1, id);
    const int rc = q.step();
    // An unknown id gives nullopt, while a read error throws through fail().
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail("read");
    Snapshot s;
    s.info = info_of(q);
    s.config.module_manufacturer = q.text(8);
    s.config.module_device = q.text(9);
    s.config.module_version = s.info.module_version;
    s.config.tag = s.info.tag;
    Statement dev(db_, "SELECT manufacturer_id, device_type, device_id FROM devices WHERE long_address = ?");
    dev.bind(1, s.info.long_address);
    // Without a device row the three numbers keep the Configuration defaults.
    if (dev.step() == SQLITE_ROW) {
        s.config.manufacturer_id = dev.whole(0);
        s.config.device_type = dev.whole(1);
        s.config.device_id = dev.whole(2);
    }
    Statement values(db_,
                     "SELECT name, value_json, unit, setting, in_upload FROM snapshot_values WHERE snapshot_id = ?"
                     " ORDER BY seq");
    values.bind(1, id);
    int vrc;
    while ((vrc = values.step()) == SQLITE_ROW) {
        ConfigEntry e;
        e.name = values.text(0);
        // Parsing with exceptions off: a value that is not valid JSON becomes null instead of
        // losing the whole snapshot.
        e.value = nlohmann::json::parse(values.text(1), nullptr, false);
        if (e.value.is_discarded()) e.value = nullptr;
        // A NULL unit leaves e.unit at its default.
        if (!values.null(2)) e.unit = values.text(2);
        e.setting = values.whole(3) != 0;
        e.upload = values.whole(4) != 0;
        s.config.variables.push_back(std::move(e));
    }
    if (vrc != SQLITE_DONE) fail("read");
    return s;
}

}  // namespace ddhost
