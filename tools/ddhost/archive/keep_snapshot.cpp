/*
 * Links the commands to the archive: it opens the archive from the options, gathers the device's
 * identity from a session, stores snapshots so that a failed store only warns, and resolves "@N"
 * or "@latest" back into archived snapshots. Both keep_snapshot overloads return 0 without storing
 * when there is no archive. Both route the store through stored_or_warned, so an OperationError
 * becomes a warning and 0.
 */
#include "archive/keep_snapshot.h"

#include "format/tool_texts.h"
#include "format/tree_format.h"
#include "session/config_transfer.h"
#include "session/device_session.h"

#include <cstdio>

namespace ddhost {

std::unique_ptr<Archive> open_archive(const Options& opt) {
    // The nullptr returned here is what makes every keep_snapshot call return 0 without storing.
    if (opt.no_archive) return nullptr;
    return std::make_unique<Archive>(opt.archive.value_or(archive_path()), opt.lang);
}

DeviceFacts device_facts(DeviceSession& session, const Configuration& config) {
    DeviceFacts facts;
    // On a wire the identity comes from the device's own reply, and the function returns before
    // the model is consulted.
    if (const qvr::hart::WireDevice* wire = session.wire()) {
        const qvr::hart::DeviceIdentity& id = wire->identity();
        facts.long_address = normal_long_address(id.long_address_text());
        facts.universal_revision = id.universal_revision;
        facts.device_revision = id.device_revision;
        facts.software_revision = id.software_revision;
        facts.hardware_revision = id.hardware_revision;
        return facts;
    }
    // Without a wire, the address comes from the configuration and the revisions from the model's
    // variables; device_revision is read from the variable named transmitter_revision.
    facts.long_address = long_address_of(config);
    qvr::refhost::HostModel& model = session.model();
    const auto whole = [&](std::u16string_view name) -> std::optional<int> {
        // A value with no integer reading leaves that revision unset rather than 0.
        if (auto v = integer_of(*model.value(name))) return static_cast<int>(*v);
        return std::nullopt;
    };
    facts.universal_revision = whole(u"universal_revision");
    facts.device_revision = whole(u"transmitter_revision");
    facts.software_revision = whole(u"software_revision");
    facts.hardware_revision = whole(u"hardware_revision");
    return facts;
}

namespace {

// A snapshot that cannot be stored is a warning: the device was read or written all the same.
template <class Store>
int64_t stored_or_warned(Store&& store) {
    try {
        return store();
    } catch (const OperationError& e) {
        // Only OperationError is caught; any other exception still leaves the command.
        std::fprintf(stderr, "ddhost: warning: %s\n", e.message.c_str());
        return 0;
    }
}

}  // namespace

int64_t keep_snapshot(Archive* archive, DeviceSession& session, const std::string& why, const Configuration* config) {
    if (!archive) return 0;
    return stored_or_warned([&] {
        // The session's configuration is read only when the caller passed none; otherwise `held`
        // stays empty and unused.
        const Configuration held = config ? Configuration{} : held_configuration(session, session.lang());
        const Configuration& kept = config ? *config : held;
        return archive->store(kept, device_facts(session, kept), why);
    });
}

int64_t keep_snapshot(Archive* archive, const Configuration& config, const DeviceFacts& facts, const std::string& why) {
    if (!archive) return 0;
    return stored_or_warned([&] { return archive->store(config, facts, why); });
}

// A lone "@" does not name a snapshot.
bool names_snapshot(const std::string& word) { return word.size() > 1 && word[0] == '@'; }

Snapshot archived_side(Archive& archive, const std::string& which, const std::string& lang,
                       const std::string& long_address) {
    const std::string number = which.substr(1);
    int64_t id = 0;
    // "@latest" takes the front of the newest-first list; with no snapshots, id stays 0 and the
    // not-found error follows.
    if (number == "latest") {
        const std::vector<SnapshotInfo> all = archive.snapshots(long_address);
        if (!all.empty()) id = all.front().id;
    } else if (!number.empty() && number.size() < 12 && number.find_first_not_of("0123456789") == std::string::npos) {
        id = std::stoll(number);
    } else {
        throw UsageError{tool_text(Tx::compare_sides, lang)};
    }
    // An id of 0 is never looked up and falls through to the not-found error.
    std::optional<Snapshot> snapshot = id > 0 ? archive.snapshot(id) : std::nullopt;
    if (!snapshot) throw OperationError{tool_text(Tx::compare_no_snapshot, lang, {which, archive.path()})};
    return std::move(*snapshot);
}

}  // namespace ddhost
