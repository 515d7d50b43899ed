/*
 * Keeps the simulated loop in one JSON file. The constructor learns from the first transmitter
 * which variables to keep and hooks every device's writes to keep. keep swaps the new entry into
 * its slot and saves it with write_whole; if the save fails, the old entry is restored and the
 * device is told to refuse the write. load_or_create must run before serving: it clears leftover
 * temporaries, loads the file into the devices (one transmitter's configuration, or a loop of
 * transmitters then foreign devices), then rebuilds entries_ from the devices. It saves the file
 * when the file is absent or holds less than the loop.
 */
#include "config/sim_state.h"

#include "config/config_values.h"
#include "ddhost.h"
#include "format/value_texts.h"

#include <qvr/hart/data_types.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>

namespace ddhost {

using namespace qvr::refhost;
using nlohmann::json;
using nlohmann::ordered_json;
using qvr::hart::ForeignTransmitter;

namespace {

// The two document formats of the loop file; a single transmitter's file uses config_file's own
// format.
constexpr const char* kLoopFormat = "qvr-simulated-loop";
constexpr const char* kForeignFormat = "qvr-foreign-device";
constexpr int kVersion = 1;

// An identity number as a whole number: a double is truncated (12.7 gives 12), and any other type
// gives 0.
int64_t whole(const VARIANT& v) { return v.vt == VT_I4 ? v.lVal : v.vt == VT_R8 ? static_cast<int64_t>(v.dblVal) : 0; }

// The file's value in the type the device holds the variable in (a float written as 2 stays a float).
qvr::Variant like(const VARIANT& held, const json& value) {
    qvr::Variant v = variant_of(value);
    // Keeps a float variable a float when the file prints it without a fraction: 2 is read as an
    // integer and turned back into 2.0.
    if (held.vt == VT_R8 && v->vt == VT_I4) return qvr::Variant::r8(v->lVal);
    return v;
}

// The temporary files write_whole makes beside `path` (its name, a dot, six letters or digits), ours and
// regular: a save killed part-way leaves one behind.
void remove_leftover_temporaries(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A set, so the file and the target of its link are each visited once even when they are the
    // same path.
    std::set<fs::path> beside{fs::absolute(path, ec)};
    if (const fs::path target = fs::canonical(path, ec); !ec) beside.insert(target);  // a link's target too
    for (const fs::path& file : beside) {
        const std::string stem = file.filename().string() + ".";
        for (const auto& entry : fs::directory_iterator(file.parent_path(), ec)) {
            const std::string name = entry.path().filename().string();
            // Only names of exactly the file's name, a dot and six characters match. For
            // "loop.json", "loop.json.a1B2c3" matches and "loop.json.bak" does not.
            if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0) continue;
            if (name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", stem.size()) !=
                std::string::npos)
                continue;
            struct stat st {};
            // lstat does not follow links, so only regular files owned by this user are removed.
            if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
                ::unlink(entry.path().c_str());
        }
    }
}

// ---- a device of another make ----

ordered_json foreign_entry(const ForeignTransmitter& device, const ForeignTransmitter::Settings& s) {
    // The settings hold the year as years since 1900; foreign_settings subtracts the same 1900 on
    // reading.
    const qvr::hart::Date date{s.date[0], s.date[1], static_cast<uint16_t>(1900 + s.date[2])};
    return {{"format", kForeignFormat},
            {"version", kVersion},
            {"device",
             {{"manufacturer_id", ForeignTransmitter::manufacturer_id},
              {"expanded_device_type", ForeignTransmitter::expanded_device_type},
              {"device_id", device.device_id()}}},
            {"settings",
             {{"polling_address", s.polling_address},
              {"loop_current_mode", s.loop_current_mode},
              {"tag", s.tag},
              {"long_tag", s.long_tag},
              {"descriptor", s.descriptor},
              {"message", s.message},
              {"date", qvr::hart::format_date(date)},
              {"final_assembly_number", s.final_assembly_number},
              {"configuration_change_counter", s.configuration_change_counter},
              {"configuration_changed", s.configuration_changed}}}};
}

template <class T>
T field(const json& object, const char* key, int64_t max, const std::string& where) {
    const auto it = object.find(key);
    // The bound is checked before the cast, so the cast to T cannot wrap for the maxima used here,
    // each of which fits its type.
    if (it == object.end() || !it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > max)
        throw OperationError{where + ": \"" + key + "\" must be a whole number from 0 to " + std::to_string(max)};
    return static_cast<T>(it->get<int64_t>());
}

std::string text_field(const json& object, const char* key, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) throw OperationError{where + ": \"" + key + "\" must be a string"};
    return it->get<std::string>();
}

ForeignTransmitter::Settings foreign_settings(const json& doc, const ForeignTransmitter& device,
                                              const std::string& where) {
    const auto found = doc.find("device");
    const auto settings = doc.find("settings");
    // A missing version reads as null, which never equals kVersion, so the device is refused.
    if (doc.value("version", json()) != kVersion || found == doc.end() || !found->is_object() ||
        settings == doc.end() || !settings->is_object())
        throw OperationError{where + ": not a foreign device of version " + std::to_string(kVersion)};
    // The file must be of the same simulated device; a file made with other --foreign options is
    // refused rather than loaded into the wrong one.
    const auto id = field<uint32_t>(*found, "device_id", 0xFFFFFF, where);
    if (id != device.device_id() ||
        field<uint16_t>(*found, "expanded_device_type", 0xFFFF, where) != ForeignTransmitter::expanded_device_type)
        throw OperationError{where + ": device id " + std::to_string(id) + " is not the simulated device " +
                             std::to_string(device.device_id()) + "; give the --foreign options it was made with"};
    const json& s = *settings;
    ForeignTransmitter::Settings out;
    out.polling_address = field<int>(s, "polling_address", 63, where);
    out.loop_current_mode = field<int>(s, "loop_current_mode", 1, where);
    out.tag = text_field(s, "tag", where);
    out.long_tag = text_field(s, "long_tag", where);
    out.descriptor = text_field(s, "descriptor", where);
    out.message = text_field(s, "message", where);
    const auto date = qvr::hart::parse_date(text_field(s, "date", where));
    if (!date) throw OperationError{where + ": \"date\": " + date.error()};
    // Converts to the stored form used by foreign_entry: day, month, and years since 1900.
    out.date = {date->day, date->month, static_cast<uint8_t>(date->year - 1900)};
    out.final_assembly_number = field<uint32_t>(s, "final_assembly_number", 0xFFFFFF, where);
    out.configuration_change_counter = field<uint16_t>(s, "configuration_change_counter", 0xFFFF, where);
    const auto changed = s.find("configuration_changed");
    if (changed == s.end() || !changed->is_boolean())
        throw OperationError{where + ": \"configuration_changed\" must be true or false"};
    out.configuration_changed = changed->get<bool>();
    // Lengths are counted in bytes of the UTF-8 text.
    if (out.tag.size() > 8 || out.descriptor.size() > 16 || out.message.size() > 32 || out.long_tag.size() > 32)
        throw OperationError{where + ": a text is longer than its command carries"};
    return out;
}

}  // namespace

SimulatorState::SimulatorState(std::string path, std::vector<qvr::hart::SimulatedTransmitter*> devices,
                               std::vector<ForeignTransmitter*> foreign, const LoadedModule& module)
    : path_(std::move(path)), devices_(std::move(devices)), foreign_(std::move(foreign)) {
    // identity_ holds only the module's identity; entry_of adds each device's numbers and
    // variables to a copy of it.
    module_identity(module, identity_);
    // Every transmitter is of the module: the first one tells which variables all of them show.
    auto& first = *devices_.front();
    auto& engine = first.engine();
    for (const auto& var : first.state().registered<HostVariable>()) {
        const std::u16string name = var->bound_name();
        // The response code and the device status are left out, and so is any variable that no
        // read command carries; a variable is marked as a setting when a write command carries it.
        if (name == u"response_code" || name == u"device_status" || engine.read_carriers(name).empty()) continue;
        kept_.push_back({name, engine.write_carrier(name).has_value()});
    }
    for (size_t i = 0; i < devices_.size(); ++i)
        devices_[i]->keep_with([this, i](const HostModel& state) { return keep(i, entry_of(state)); });
    for (size_t i = 0; i < foreign_.size(); ++i) {
        ForeignTransmitter* device = foreign_[i];
        // Foreign devices take the slots after all transmitters: with 2 transmitters, foreign
        // device 0 keeps slot 2.
        device->keep_with([this, device, slot = devices_.size() + i](const ForeignTransmitter::Settings& s) {
            return keep(slot, foreign_entry(*device, s));
        });
    }
}

void SimulatorState::load_transmitter(size_t index, const Configuration& config, const std::string& where) {
    qvr::hart::SimulatedTransmitter& device = *devices_[index];
    if (std::string why = configuration_refusal(device.state(), device.engine(), config, where); !why.empty())
        throw OperationError{why};
    for (const ConfigEntry& e : config.variables) {
        const std::u16string name = qvr::from_utf8(e.name);
        device.set_value(name, like(*device.value(name), e.value));
    }
}

void SimulatorState::load_or_create() {
    // Runs first, so a temporary left by an interrupted save is removed whether or not the file
    // then loads.
    remove_leftover_temporaries(path_);
    struct stat st {};
    const bool exists = ::stat(path_.c_str(), &st) == 0;
    // A single-transmitter file loaded into a larger loop is incomplete. For example, with 2
    // transmitters it fills device 1, and the save below rewrites the file as a loop of 2.
    bool complete = true;  // the file holds every device of the loop as it is kept
    if (exists) {
        const json doc = read_document(path_);
        // Any document not marked as a loop is read as one transmitter's configuration;
        // configuration_of then reports what is wrong with it.
        if (doc.is_object() && doc.value("format", json()) == kLoopFormat) {
            if (doc.value("version", json()) != kVersion)
                throw OperationError{path_ + ": simulated loop version " + doc.value("version", json()).dump() +
                                     " is not the version " + std::to_string(kVersion) + " this ddhost reads"};
            const auto listed = doc.find("devices");
            if (listed == doc.end() || !listed->is_array())
                throw OperationError{path_ + ": \"devices\" must be a list"};
            std::vector<const json*> transmitters, others;
            // Foreign documents are recognised by their format; every other item counts as a
            // transmitter, and order is kept within each group.
            for (const json& d : *listed)
                (d.is_object() && d.value("format", json()) == kForeignFormat ? others : transmitters).push_back(&d);
            // The counts must match the command line exactly, so that each document is loaded into
            // the device at the same position.
            if (transmitters.size() != devices_.size() || others.size() != foreign_.size())
                throw OperationError{path_ + ": holds " + std::to_string(transmitters.size()) + " transmitter(s) and " +
                                     std::to_string(others.size()) + " foreign device(s), the command line gives " +
                                     std::to_string(devices_.size()) + " and " + std::to_string(foreign_.size()) +
                                     "; give the --poll-address and --foreign it was made with, or another --state"};
            for (size_t i = 0; i < devices_.size(); ++i) {
                const std::string where = path_ + ": device " + std::to_string(i + 1);
                load_transmitter(i, configuration_of(*transmitters[i], where), where);
            }
            for (size_t i = 0; i < foreign_.size(); ++i)
                foreign_[i]->restore(
                    foreign_settings(*others[i], *foreign_[i], path_ + ": foreign device " + std::to_string(i + 1)));
        } else {
            // One transmitter's configuration, as a simulator of one device keeps it.
            load_transmitter(0, configuration_of(doc, path_), path_);
            complete = devices_.size() == 1 && foreign_.empty();
        }
    }
    // The lock is taken only here, since the devices' save callbacks use entries_; loading itself
    // writes only to the devices.
    std::lock_guard lock(mutex_);
    entries_.clear();
    // Rebuilt from the devices whether they were loaded or not, so entries_ always has one slot
    // per device in slot order.
    for (auto* device : devices_) entries_.push_back(entry_of(device->state()));
    for (auto* device : foreign_) entries_.push_back(foreign_entry(*device, device->settings()));
    if (!exists || !complete) save();
}

ordered_json SimulatorState::entry_of(const HostModel& state) const {
    Configuration config = identity_;
    config.manufacturer_id = whole(*state.value(u"manufacturer_id"));
    config.device_type = whole(*state.value(u"device_type"));
    config.device_id = whole(*state.value(u"device_id"));
    if (const qvr::Variant tag = state.value(u"tag"); tag->vt == VT_BSTR)
        config.tag = qvr::to_utf8(qvr::view_of(tag->bstrVal));
    for (const Kept& k : kept_) {
        ConfigEntry e;
        e.name = qvr::to_utf8(k.name);
        e.value = value_json(*state.value(k.name));
        e.setting = k.setting;
        config.variables.push_back(std::move(e));
    }
    // Goes through configuration_json so that a kept transmitter has the same keys and key order
    // as an uploaded file; units are not kept and upload is false.
    return ordered_json::parse(configuration_json(config));
}

bool SimulatorState::keep(size_t slot, ordered_json entry) {
    std::lock_guard lock(mutex_);
    // The old entry is kept so that a failed save leaves both the file and entries_ as they were.
    ordered_json before = std::move(entries_.at(slot));
    entries_[slot] = std::move(entry);
    std::string why;
    try {
        // Saving under the lock means two devices' writes cannot interleave their files; each save
        // writes every slot.
        save();
        failing_ = false;
        return true;
    } catch (const OperationError& e) {
        why = e.message;
    } catch (const std::exception& e) {
        why = path_ + ": cannot save: " + e.what();
    }
    // Returning false lets the device refuse the write, so the state it answers with matches the
    // file.
    entries_[slot] = std::move(before);  // the write is refused: the device keeps its old state
    // failing_ limits the message to the first failure after a successful save.
    if (!failing_)
        std::fprintf(stderr, "ddhost: simulate: %s; writes are refused until the state can be saved\n", why.c_str());
    failing_ = true;
    return false;
}

void SimulatorState::save() {
    // A lone transmitter is saved as a plain configuration file, the form upload writes; any other
    // loop, even one transmitter with a foreign device, is saved as the loop document.
    if (devices_.size() == 1 && foreign_.empty()) {
        write_whole(path_, entries_.front().dump(2) + "\n");
        return;
    }
    ordered_json doc = {{"format", kLoopFormat}, {"version", kVersion}, {"devices", entries_}};
    write_whole(path_, doc.dump(2) + "\n");
}

}  // namespace ddhost
