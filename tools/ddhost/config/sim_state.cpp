#include "config/sim_state.h"

#include "config/config_values.h"
#include "ddhost.h"
#include "format/value_texts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>

namespace ddhost {

using namespace qvr::refhost;

namespace {

int64_t whole(const VARIANT& v) { return v.vt == VT_I4 ? v.lVal : v.vt == VT_R8 ? static_cast<int64_t>(v.dblVal) : 0; }

// The file's value in the type the device holds the variable in (a float written as 2 stays a float).
qvr::Variant like(const VARIANT& held, const nlohmann::json& value) {
    qvr::Variant v = variant_of(value);
    if (held.vt == VT_R8 && v->vt == VT_I4) return qvr::Variant::r8(v->lVal);
    return v;
}

// The temporary files write_whole makes beside `path` (its name, a dot, six letters or digits), ours and
// regular: a save killed part-way leaves one behind.
void remove_leftover_temporaries(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::set<fs::path> beside{fs::absolute(path, ec)};
    if (const fs::path target = fs::canonical(path, ec); !ec) beside.insert(target);  // a link's target too
    for (const fs::path& file : beside) {
        const std::string stem = file.filename().string() + ".";
        for (const auto& entry : fs::directory_iterator(file.parent_path(), ec)) {
            const std::string name = entry.path().filename().string();
            if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0) continue;
            if (name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", stem.size()) !=
                std::string::npos)
                continue;
            struct stat st {};
            if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
                ::unlink(entry.path().c_str());
        }
    }
}

}  // namespace

SimulatorState::SimulatorState(std::string path, qvr::hart::SimulatedTransmitter& device, const LoadedModule& module)
    : path_(std::move(path)), device_(device) {
    module_identity(module, identity_);
    auto& engine = device_.engine();
    for (const auto& var : device_.state().registered<HostVariable>()) {
        const std::u16string name = var->bound_name();
        if (name == u"response_code" || name == u"device_status" || engine.read_carriers(name).empty()) continue;
        kept_.push_back({name, engine.write_carrier(name).has_value()});
    }
    device_.keep_with([this](const HostModel& state) { return keep(state); });
}

void SimulatorState::load_or_create() {
    remove_leftover_temporaries(path_);
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        save(device_.state());
        return;
    }
    const Configuration config = read_configuration(path_);
    if (std::string why = configuration_refusal(device_.state(), device_.engine(), config, path_); !why.empty())
        throw OperationError{why};
    for (const ConfigEntry& e : config.variables) {
        const std::u16string name = qvr::from_utf8(e.name);
        device_.set_value(name, like(*device_.value(name), e.value));
    }
}

bool SimulatorState::keep(const HostModel& state) {
    std::string why;
    try {
        save(state);
        failing_ = false;
        return true;
    } catch (const OperationError& e) {
        why = e.message;
    } catch (const std::exception& e) {
        why = path_ + ": cannot save: " + e.what();
    }
    if (!failing_)
        std::fprintf(stderr, "ddhost: simulate: %s; writes are refused until the state can be saved\n", why.c_str());
    failing_ = true;
    return false;
}

void SimulatorState::save(const HostModel& state) {
    Configuration config = identity_;
    config.manufacturer_id = whole(*state.value(u"manufacturer_id"));
    config.device_type = whole(*state.value(u"device_type"));
    config.device_id = whole(*state.value(u"device_id"));
    if (const qvr::Variant tag = state.value(u"tag"); tag->vt == VT_BSTR)
        config.tag = qvr::to_utf8(qvr::view_of(tag->bstrVal));
    for (const Kept& k : kept_) {
        ConfigEntry e;
        e.name = qvr::to_utf8(k.name);
        e.value = nlohmann::json::parse(json_value(*state.value(k.name)));
        e.setting = k.setting;
        config.variables.push_back(std::move(e));
    }
    write_whole(path_, configuration_json(config));
}

}  // namespace ddhost
