// ddhost write NAME=VALUE...: one write transaction (session/write_transaction.h): every value checked by the
// module first, written by the write commands that carry them, units first, and read back with what the
// module's refresh relations tie to them; a refusal stops it there. On a saved configuration (--device file:)
// the settings it holds are checked the same way against its values and the file is written again, whole.
//
// Exit codes: 2 for a malformed NAME=VALUE or an unknown variable (nothing is sent); 1 when the module refuses
// the value (handling, validity, type, range, enumeration: nothing is written), when the device refuses it
// (its response code and the command's text), when the device answered part of the read before the write with an
// error (busy, ...), or when the device cannot be reached.
#include "archive/keep_snapshot.h"
#include "cli/names.h"
#include "commands/cmd_universal.h"
#include "ddhost.h"
#include "format/tool_texts.h"
#include "format/value_texts.h"
#include "format/value_types.h"
#include "model/loaded_model.h"
#include "session/device_session.h"
#include "session/device_url.h"
#include "session/write_transaction.h"

#include <cstdio>
#include <optional>

namespace ddhost {

using namespace qvr::refhost;

namespace {

struct Assignment {
    std::u16string name;
    std::string text;  // the value as typed, read once the variable's type is known
    qvr::Variant given;
};

void print_values(HostModel& model, ValueTexts& texts, const std::vector<std::u16string>& names) {
    for (const auto& name : names) {
        auto var = model.computed<HostVariable>(name);
        std::printf("%s: %s\n", qvr::to_utf8(name).c_str(), texts.confirmed_text(name, *var).c_str());
    }
}

}  // namespace

int cmd_write(const Options& opt) {
    if (opt.positional.empty()) throw UsageError{"write: " + tool_text(Tx::give_assignments, opt.lang)};
    const std::string& lang = opt.lang;
    if (!opt.sets.empty()) throw UsageError{"write: takes NAME=VALUE arguments, not --set"};
    std::vector<Assignment> writes;
    for (const std::string& arg : opt.positional) {
        const size_t eq = arg.find('=');
        if (eq == std::string::npos || eq == 0)
            throw UsageError{"write: " + tool_text(Tx::want_assignment, opt.lang, {"\"" + arg + "\""})};
        writes.push_back({qvr::from_utf8(arg.substr(0, eq)), arg.substr(eq + 1), {}});
    }

    // Names, labels and values in words are read against the module alone, so that a usage error sends nothing.
    // A device no module describes has the universal view's names instead: an unknown name waits until the device
    // has said which it is, unless it is the module's device for certain (the in-process simulation, a saved file).
    std::optional<UsageError> unknown_name;
    const DeviceUrl url = device_url(opt);
    if (!opt.universal) {
        const LoadedModule module = load_module(opt);
        HostModel scratch(module.data_model);
        if (HRESULT hr = scratch.init(); FAILED(hr)) throw OperationError{"registration failed: " + hresult_text(hr)};
        for (Assignment& w : writes) {
            try {
                w.name = item_by_word(scratch, HOST_KIND_VARIABLE, qvr::to_utf8(w.name), opt.lang);
            } catch (const UsageError& e) {
                if (url.simulation() || url.file) throw UsageError{"write: " + e.message};
                unknown_name = UsageError{"write: " + e.message};
                break;
            }
            try {
                const auto typed = scratch.compute_var_type(w.name, HostModel::Target::fresh);
                w.given = value_in_words(typed ? typed->type_descriptor() : nullptr, w.text, lang);
            } catch (const UsageError& e) {
                throw UsageError{"write " + qvr::to_utf8(w.name) + ": " + e.message};
            }
        }
    }

    // A saved file is no device with a history; an archive that cannot be stored into stops the write first.
    const std::unique_ptr<Archive> archive = url.file || opt.universal ? nullptr : open_archive(opt);
    // The module's checks see the device's values (the lock, the modes, the other items of a command).
    DeviceSession session(opt, true, qvr::hart::WireDevice::Accept::any);
    if (session.universal()) return write_universal(session, opt);
    if (unknown_name) throw *unknown_name;
    HostModel& model = session.model();
    auto& engine = session.engine();
    std::vector<WriteRequest> requests;
    std::vector<std::u16string> names;
    for (Assignment& w : writes) {
        requests.push_back({w.name, w.given});
        names.push_back(w.name);
    }

    const WriteResult result = write_transaction(session, requests, lang);
    for (const WriteAnswer& a : result.answers) {
        if (a.refused) continue;  // the line that ends the write says it
        const std::string what =
            tool_text(Tx::command_what, lang,
                      {std::to_string(a.carrier.command), qvr::to_utf8(engine.name(a.carrier.command).value_or(u""))});
        const std::string answer =
            tool_text(Tx::write_answer, lang, {what, std::to_string(a.response_code), a.response});
        if (a.response_code != 0)
            std::fprintf(stderr, "ddhost: %s\n", tool_text(Tx::write_warning, lang, {answer}).c_str());
        std::printf("%s\n", answer.c_str());
    }
    // Packed ASCII has no lower case: a text given so is written upper-cased, and that is said.
    for (const WriteItem& item : result.items)
        if (item.outcome == WriteItem::Outcome::written && item.given->vt == VT_BSTR && item.value->vt == VT_BSTR &&
            qvr::view_of(item.given->bstrVal) != qvr::view_of(item.value->bstrVal))
            std::printf("%s\n", tool_text(Tx::upper_cased, lang,
                                          {qvr::to_utf8(item.name), qvr::to_utf8(qvr::view_of(item.value->bstrVal))})
                                    .c_str());
    ValueTexts texts(model, lang);
    if (!result.complete()) {
        // Cut short after something was sent: each item as it stands.
        if (result.sent) {
            for (const WriteItem& item : result.items) std::printf("%s\n", item_line(item, model, texts).c_str());
            keep_snapshot(archive.get(), session, why::after_write);
        }
        throw OperationError{"write: " + result.why + (result.sent ? tool_text(Tx::write_stopped_there, lang) : "")};
    }
    if (OfflineDevice* file = session.offline()) {
        print_values(model, texts, names);
        std::printf("%s\n", tool_text(Tx::saved_in, lang, {file->path()}).c_str());
        return 0;
    }
    // What the device holds now, and what it gives anew with them.
    names.insert(names.end(), result.refreshed.begin(), result.refreshed.end());
    print_values(model, texts, names);
    keep_snapshot(archive.get(), session, why::after_write);
    return 0;
}

}  // namespace ddhost
