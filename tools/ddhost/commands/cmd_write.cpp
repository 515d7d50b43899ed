// ddhost write NAME=VALUE...: values checked against what the module says now, then written to the device by
// the write commands that carry them, and read back. On a saved configuration (--device file:) the settings it
// holds are checked the same way against its values and the file is written again, whole.
//
// Exit codes: 2 for a malformed NAME=VALUE or an unknown variable (nothing is sent); 1 when the module refuses
// the value (handling, validity, type, range, enumeration: nothing is written), when the device refuses it
// (its response code and the command's text), when the device answered part of the read before the write with an
// error (busy, ...), or when the device cannot be reached.
#include "ddhost.h"
#include "format/value_texts.h"
#include "session/device_session.h"
#include "session/device_values.h"
#include "session/write_check.h"

#include <cstdio>
#include <set>

namespace ddhost {

using namespace qvr::refhost;

namespace {

struct Assignment {
    std::u16string name;
    qvr::Variant given;
    qvr::Variant value;
    qvr::hart::Carrier carrier;
};

void print_values(HostModel& model, ValueTexts& texts, const std::vector<std::u16string>& names) {
    for (const auto& name : names) {
        auto var = model.computed<HostVariable>(name);
        std::printf("%s: %s\n", qvr::to_utf8(name).c_str(), texts.confirmed_text(name, *var).c_str());
    }
}

}  // namespace

int cmd_write(const Options& opt) {
    if (opt.positional.empty()) throw UsageError{"write: give one or more NAME=VALUE"};
    const std::string& lang = opt.lang;
    if (!opt.sets.empty()) throw UsageError{"write: takes NAME=VALUE arguments, not --set"};
    std::vector<Assignment> writes;
    for (const std::string& arg : opt.positional) {
        const size_t eq = arg.find('=');
        if (eq == std::string::npos || eq == 0) throw UsageError{"write: want NAME=VALUE, got \"" + arg + "\""};
        const std::string name = arg.substr(0, eq);
        try {
            writes.push_back({qvr::from_utf8(name), parse_set_value(arg.substr(eq + 1), lang), {}, {}});
        } catch (const UsageError& e) {
            throw UsageError{"write " + name + ": " + e.message};
        }
    }

    // The module's checks see the device's values (the lock, the modes, the other items of a command).
    DeviceSession session(opt, true);
    HostModel& model = session.model();
    auto& engine = session.engine();
    for (Assignment& w : writes) {
        const std::string name = qvr::to_utf8(w.name);
        if (!model.find<HostVariable>(w.name)) throw UsageError{"write: unknown variable \"" + name + "\""};
        // The module's checks would judge against values the device did not give.
        if (const auto& unread = session.unread(); !unread.empty())
            throw OperationError{"write: at the read before writing, " + unread.front() +
                                 (unread.size() > 1 ? " (and " + std::to_string(unread.size() - 1) + " more)" : "") +
                                 "; nothing written (try again when the device answers)"};
        WriteCheck check = session.check_write(w.name, *w.given, lang);
        if (!check.refusal.empty()) throw OperationError{"write: " + name + " " + check.refusal + "; nothing written"};
        auto carrier = engine.write_carrier(w.name);
        if (!carrier)
            throw OperationError{"write: no write command of the module carries " + name + "; nothing written"};
        w.value = std::move(check.value);
        w.carrier = *carrier;
    }

    std::vector<std::u16string> names;
    for (const Assignment& w : writes) names.push_back(w.name);
    ValueTexts texts(model, lang);
    if (OfflineDevice* file = session.offline()) {
        std::vector<OfflineDevice::Change> changes;
        for (const Assignment& w : writes) changes.push_back({w.name, w.value});
        file->store(model, changes, lang);
        print_values(model, texts, names);
        std::printf("saved in %s\n", file->path().c_str());
        return 0;
    }

    // One command per carrier: the values it carries set together, the rest of its request as the device has it.
    std::vector<qvr::hart::Carrier> sent;
    for (size_t i = 0; i < writes.size(); ++i) {
        const auto& carrier = writes[i].carrier;
        if (std::find(sent.begin(), sent.end(), carrier) != sent.end()) continue;
        sent.push_back(carrier);
        for (const Assignment& w : writes)
            if (w.carrier == carrier) model.set_value(w.name, *w.value);
        const auto reply = session.send(carrier);
        const auto meaning = engine.meaning(carrier.command, reply.response_code);
        const std::string text = response_text(engine, carrier.command, reply.response_code, lang);
        const std::string what = "command " + std::to_string(carrier.command) + " (" +
                                 qvr::to_utf8(engine.name(carrier.command).value_or(u"")) + ")";
        if (reply.response_code != 0 && (!meaning || meaning->error())) {
            std::string unwritten;
            for (const Assignment& w : writes)
                if (w.carrier == carrier) unwritten += (unwritten.empty() ? "" : ", ") + qvr::to_utf8(w.name);
            throw OperationError{"write: the device refused " + what + ": response code " +
                                 std::to_string(reply.response_code) + " (" + text + "); " + unwritten +
                                 " not written"};
        }
        if (reply.response_code != 0)
            std::fprintf(stderr, "ddhost: warning: %s answered response code %d (%s)\n", what.c_str(),
                         reply.response_code, text.c_str());
        std::printf("%s: response code %d (%s)\n", what.c_str(), reply.response_code, text.c_str());
    }

    // Read back what the device now holds.
    read_from_device(session, texts.with_unit_variables(names), lang);
    print_values(model, texts, names);
    return 0;
}

}  // namespace ddhost
