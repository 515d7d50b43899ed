#include "session/write_transaction.h"

#include "config/config_values.h"
#include "format/tool_texts.h"
#include "format/value_texts.h"
#include "session/audit_trail.h"
#include "session/device_values.h"
#include "session/write_check.h"

#include <algorithm>

namespace ddhost {

using namespace qvr::refhost;
using Outcome = WriteItem::Outcome;
using Stop = WriteResult::Stop;

namespace {

// Units first: a value goes after the unit variable that gives it its unit when that is written too, so that
// it is checked and written in the unit it is meant in. Otherwise the order given stays.
std::vector<WriteItem> in_unit_order(std::vector<WriteItem> items, const ValueTexts& texts) {
    std::vector<WriteItem> out;
    std::vector<bool> placed(items.size(), false);
    std::function<void(size_t)> place = [&](size_t i) {
        if (placed[i]) return;
        placed[i] = true;  // before its unit: a unit variable that names itself ends here
        if (const auto unit = texts.unit_variable(items[i].name))
            for (size_t j = 0; j < items.size(); ++j)
                if (items[j].name == *unit) place(j);
        out.push_back(std::move(items[i]));
    };
    for (size_t i = 0; i < items.size(); ++i) place(i);
    return out;
}

bool holds(const VARIANT& held, const VARIANT& meant) {
    if (meant.vt == VT_EMPTY) return held.vt == VT_EMPTY;
    return same_value(held, nlohmann::json::parse(json_value(meant)));
}

std::string names_text(const std::vector<WriteItem*>& items) {
    std::string out;
    for (const WriteItem* item : items) out += (out.empty() ? "" : ", ") + qvr::to_utf8(item->name);
    return out;
}

// The model's values of these variables, to put back where a value never reached the device.
struct Saved {
    std::u16string name;
    qvr::Variant value;
};
void put_back(HostModel& model, const std::vector<Saved>& saved) {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) model.set_value(it->name, *it->value);
    model.forget_computed();
}

}  // namespace

std::string unread_summary(DeviceSession& session, const std::string& lang) {
    const auto& unread = session.unread();
    if (unread.empty()) return {};
    return session.unread_text(unread.front(), lang) +
           (unread.size() > 1 ? tool_text(Tx::and_more, lang, {std::to_string(unread.size() - 1)}) : "");
}

WriteResult write_transaction(DeviceSession& session, const std::vector<WriteRequest>& requests,
                              const std::string& lang, const WriteOptions& options) {
    HostModel& model = session.model();
    auto& engine = session.engine();
    ValueTexts texts(model, lang);
    WriteResult result;
    {
        std::vector<WriteItem> items;
        for (const WriteRequest& r : requests) {
            WriteItem item;
            item.name = r.name;
            item.given = r.given;
            items.push_back(std::move(item));
        }
        // An unlock goes first, so that the values after it are checked and sent as the open device takes them
        // (`write security_locking=CODE tag=X`); then each unit before the values in it.
        const std::optional<std::u16string> lock = lock_variable(model);
        std::stable_partition(items.begin(), items.end(),
                              [&](const WriteItem& item) { return lock && item.name == *lock; });
        result.items = in_unit_order(std::move(items), texts);
    }
    auto& items = result.items;
    size_t told = 0;
    // Every item up to `end` has its outcome: say so, in order.
    auto tell = [&](size_t end) {
        for (; told < end; ++told) {
            WriteItem& item = items[told];
            if (item.outcome == Outcome::not_sent && item.why.empty()) item.why = tool_text(Tx::item_not_sent, lang);
            if (options.on_item) options.on_item(item);
        }
    };
    auto stop = [&](Stop kind, std::string why) {
        if (result.stop != Stop::none) return;
        result.stop = kind;
        result.why = std::move(why);
    };

    // ---- every check first; nothing is sent unless all pass ----
    if (std::string gaps = unread_summary(session, lang); !gaps.empty())
        stop(Stop::unread, tool_text(Tx::at_read_before_writing, lang, {gaps}));
    // Each value is judged with the values before it in place, as the device will hold them when it comes.
    std::vector<Saved> tentative;
    for (size_t i = 0; i < items.size() && result.stop != Stop::unread; ++i) {
        WriteItem& item = items[i];
        const std::string name = qvr::to_utf8(item.name);
        const bool twice = std::any_of(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i),
                                       [&](const WriteItem& o) { return o.name == item.name; });
        WriteCheck check = twice ? WriteCheck{tool_text(Tx::given_twice, lang), {}}
                                 : session.check_write(item.name, *item.given, lang);
        if (!check.refusal.empty()) {
            item.check = check.refusal;
            item.outcome = Outcome::refused;
            item.why = tool_text(Tx::module_refuses, lang, {check.refusal});
            stop(Stop::check, tool_text(Tx::then_nothing_written, lang, {name + " " + check.refusal}));
            continue;
        }
        item.value = std::move(check.value);
        item.carrier = engine.write_carrier(item.name);
        if (!item.carrier) {
            item.check = tool_text(Tx::no_carrier, lang);
            item.outcome = Outcome::refused;
            item.why = tool_text(Tx::module_refuses, lang, {item.check});
            stop(Stop::no_command, tool_text(Tx::no_write_command, lang, {name}));
            continue;
        }
        tentative.push_back({item.name, model.value(item.name)});
        model.set_value(item.name, *item.value);
        model.forget_computed();
    }
    put_back(model, tentative);
    if (result.stop != Stop::none) {
        tell(items.size());
        return result;
    }

    // ---- a saved configuration takes them all at once, or none ----
    if (OfflineDevice* file = session.offline()) {
        std::vector<OfflineDevice::Change> changes;
        for (const WriteItem& item : items) changes.push_back({item.name, item.value});
        try {
            file->store(model, changes, lang);
        } catch (const OperationError& e) {
            result.error = e.message;
            stop(Stop::file, tool_text(Tx::then_nothing_written, lang, {e.message}));
            tell(items.size());
            return result;
        }
        result.sent = true;
        for (WriteItem& item : items) item.outcome = Outcome::written;
        tell(items.size());
        return result;
    }

    // ---- one command per write command, in the order of its first item ----
    std::vector<qvr::hart::Carrier> done;
    std::string late_audit;  // why a record after a send failed
    for (size_t i = 0; i < items.size() && result.stop == Stop::none; ++i) {
        const qvr::hart::Carrier carrier = *items[i].carrier;
        if (std::find(done.begin(), done.end(), carrier) != done.end()) continue;
        done.push_back(carrier);
        std::vector<WriteItem*> group;
        for (WriteItem& item : items)
            if (item.carrier == carrier) group.push_back(&item);

        // The module's verdict again, on the device's values as the commands before left them (a device may
        // have put something else than was meant); the rest of the request goes as the device has it.
        std::vector<Saved> before;
        for (WriteItem* item : group) {
            WriteCheck check = session.check_write(item->name, *item->given, lang);
            if (!check.refusal.empty()) {
                item->check = check.refusal;
                item->outcome = Outcome::refused;
                item->why = tool_text(Tx::module_refuses, lang, {check.refusal});
                stop(Stop::check,
                     tool_text(Tx::then_not_written, lang, {qvr::to_utf8(item->name) + " " + check.refusal}));
                break;
            }
            item->value = std::move(check.value);
            before.push_back({item->name, model.value(item->name)});
            model.set_value(item->name, *item->value);
            model.forget_computed();
        }
        if (result.stop != Stop::none) {
            put_back(model, before);
            break;
        }
        // What the device gives anew once these change, read back with them.
        std::vector<std::u16string> reread;
        for (WriteItem* item : group) reread.push_back(item->name);
        for (WriteItem* item : group)
            for (std::u16string& name : refreshed_by(model, item->name))
                if (std::find(reread.begin(), reread.end(), name) == reread.end()) {
                    reread.push_back(name);
                    if (std::none_of(items.begin(), items.end(), [&](const WriteItem& o) { return o.name == name; }) &&
                        std::find(result.refreshed.begin(), result.refreshed.end(), name) == result.refreshed.end())
                        result.refreshed.push_back(name);
                }

        const std::string what = "command " + std::to_string(carrier.command) + " (" +
                                 qvr::to_utf8(engine.name(carrier.command).value_or(u"")) + ")";
        // On the audit trail before it goes: a write that cannot be recorded is not sent.
        std::vector<AuditWrite> audited;
        for (size_t k = 0; k < group.size(); ++k)
            audited.push_back({qvr::to_utf8(group[k]->name), nlohmann::json::parse(json_value(*before[k].value)),
                               nlohmann::json::parse(json_value(*group[k]->value)), carrier.command, nullptr});
        try {
            for (const AuditWrite& write : audited) audit_record(session, write, "sending");
        } catch (const OperationError& e) {
            put_back(model, before);
            stop(Stop::audit, what + " not sent: " + e.message);
            break;
        }
        // After it, with the answer; a record that fails then ends the transaction after this command.
        auto record_sent = [&](const char* event, std::optional<int> code) {
            try {
                for (const AuditWrite& write : audited) audit_record(session, write, event, code);
            } catch (const OperationError& e) {
                late_audit = what + " was sent, but " + e.message;
            }
        };
        DeviceReply reply;
        try {
            result.sent = true;
            reply = session.send(carrier);
            record_sent("sent", reply.response_code);
        } catch (const OperationError& e) {
            record_sent("no reply", std::nullopt);
            // The request may have reached the device before the link went.
            put_back(model, before);
            for (WriteItem* item : group) {
                item->outcome = Outcome::unknown;
                item->why = tool_text(Tx::sent_no_reply, lang);
            }
            result.error = e.message;
            stop(Stop::lost, e.message);
            if (options.read_back == WriteOptions::ReadBack::everything) try {
                    session.read_all();
                } catch (const OperationError&) {
                    // The link is gone: what the model held before stays.
                }
            break;
        }
        const auto meaning = engine.meaning(carrier.command, reply.response_code);
        WriteAnswer answer{carrier, reply.response_code,
                           response_text(engine, carrier.command, reply.response_code, lang),
                           reply.response_code != 0 && (!meaning || meaning->error())};
        for (WriteItem* item : group) {
            item->response_code = answer.response_code;
            item->response = answer.response;
        }
        if (answer.refused) {
            put_back(model, before);
            const std::string command =
                tool_text(Tx::command_what, lang,
                          {std::to_string(carrier.command), qvr::to_utf8(engine.name(carrier.command).value_or(u""))});
            const std::string refusal = tool_text(Tx::device_refused_command, lang,
                                                  {command, std::to_string(answer.response_code), answer.response});
            for (WriteItem* item : group) {
                item->outcome = Outcome::refused;
                item->why = refusal;
            }
            stop(Stop::device, tool_text(Tx::then_names_not_written, lang, {refusal, names_text(group)}));
        }
        result.answers.push_back(std::move(answer));

        // What the device holds now, refused or not.
        try {
            const auto names = texts.with_unit_variables(reread);
            if (options.read_back == WriteOptions::ReadBack::everything) try {
                    session.read_all();
                } catch (const OperationError&) {
                    read_from_device(session, names, lang);
                }
            else
                read_from_device(session, names, lang);
        } catch (const OperationError& e) {
            for (WriteItem* item : group)
                if (item->outcome != Outcome::refused) {
                    item->outcome = Outcome::unknown;
                    item->why = tool_text(Tx::took_not_read_back, lang);
                }
            stop(Stop::read_back, "reading back: " + e.message);
            break;
        }
        if (result.stop != Stop::none) break;
        for (WriteItem* item : group) {
            // A value no read command carries is taken on the device's word.
            if (session.plan().carries(item->name) && !holds(*model.value(item->name), *item->value)) {
                item->outcome = Outcome::refused;
                item->why = tool_text(Tx::reads_back_not, lang,
                                      {json_value(*model.value(item->name)), json_value(*item->value)});
                stop(Stop::other_value, qvr::to_utf8(item->name) + " " + item->why);
            } else {
                item->outcome = Outcome::written;
            }
        }
        if (!late_audit.empty()) stop(Stop::audit, late_audit);
        // Items are told in order, each once its command is settled.
        size_t settled = told;
        while (settled < items.size() && items[settled].outcome != Outcome::not_sent) ++settled;
        tell(settled);
    }
    if (!late_audit.empty() && result.stop != Stop::audit) result.why += "; " + late_audit;
    tell(items.size());
    return result;
}

std::string item_line(const WriteItem& item, HostModel& model, ValueTexts& texts) {
    const std::string name = qvr::to_utf8(item.name);
    const std::string& lang = texts.lang();
    switch (item.outcome) {
        case Outcome::written: {
            // Where the display rounds what was written, both are said: "7.5 (shown as 8 s)".
            std::string display;
            if (auto var = model.computed<HostVariable>(item.name); var && !texts.exact_text(*var).empty()) {
                display = texts.value_text(*var);
                display.erase(0, display.find_first_not_of(' '));  // the display format's field width
                if (std::string unit = texts.unit_text(item.name, *var); !unit.empty()) display += " " + unit;
                display = tool_text(Tx::item_shown_as, lang, {display});
            }
            return tool_text(Tx::item_written, lang, {name, json_value(*item.value)}) + display;
        }
        case Outcome::refused:
            return tool_text(Tx::item_refused, lang, {name, item.why});
        case Outcome::unknown:
            return tool_text(Tx::item_unknown, lang, {name, item.why});
        case Outcome::not_sent:
            break;
    }
    return tool_text(Tx::item_not_written, lang,
                     {name, item.why.empty() ? tool_text(Tx::item_not_sent, lang) : item.why});
}

}  // namespace ddhost
