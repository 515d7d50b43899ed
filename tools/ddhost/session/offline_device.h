// A saved configuration (config_file.h) opened as the device, without a wire: `--device file:CONFIG.json`.
// Its values are the device's values; a read command is answered from them. Nothing else goes anywhere: a
// write command, an action or a method needs the device itself, so sending one fails with a line saying so.
// `ddhost write` (and the configurator page) change the file instead, through check() and store().
#pragma once

#include "config/config_file.h"
#include "model/std_menus.h"
#include "session/write_check.h"

#include <qvr/refhost/device.h>
#include <qvr/refhost/model.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ddhost {

class OfflineDevice final : public qvr::refhost::Device {
public:
    // Reads the file and checks it against the model: a device type the module describes, every variable one
    // it registers, every setting carried by a write command, every value one its variable's type holds.
    // OperationError "PATH: why" otherwise (why the file cannot be read in `lang`).
    OfflineDevice(std::string path, qvr::refhost::HostModel& model, std::string_view lang = "en");

    HRESULT read_values(qvr::refhost::HostModel& model) override;
    // A read command gets the file's values of its reply items (response code 0, no device status); any
    // other command fails.
    HRESULT send(qvr::refhost::HostModel& model, const qvr::refhost::HostCommand& command,
                 qvr::refhost::DeviceReply* reply) override;
    std::string error() const override { return error_; }

    const std::string& path() const { return path_; }
    // Whether the file holds the variable as a setting, the only kind it lets change.
    bool holds_setting(std::u16string_view name) const;

    // Whether the file takes this value: a setting it holds, with a value the module takes for the file's
    // values now (write_check). The refusal reads after the variable's name.
    WriteCheck check(qvr::refhost::HostModel& model, std::u16string_view name, const VARIANT& given,
                     const std::string& lang) const;

    struct Change {
        std::u16string name;
        qvr::Variant value;  // as check() gave it
    };
    // Puts checked values into the model and the file, written whole; a value whose unit variable changed
    // carries the new unit's text. When the file cannot be written (OperationError) the model keeps its values.
    void store(qvr::refhost::HostModel& model, const std::vector<Change>& changes, const std::string& lang);

private:
    // Where the file holds the variable, in config_.variables and held_.
    std::optional<size_t> index_of(std::u16string_view name) const;
    const ConfigEntry* entry(std::u16string_view name) const;

    std::string path_;
    Configuration config_;
    std::vector<qvr::Variant> held_;  // each variable's value, as the model holds it, in the file's order
    std::string error_;
};

}  // namespace ddhost
