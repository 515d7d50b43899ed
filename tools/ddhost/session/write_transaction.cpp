#include "session/write_transaction.h"

#include "config/config_values.h"
#include "format/tool_texts.h"
#include "format/value_texts.h"
#include "session/audit_trail.h"
#include "session/device_values.h"
#include "session/universal_view.h"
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
    return same_value(held, value_json(meant));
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

namespace {

// One transaction as its steps share it: the items in the order they go, and what has been said of them.
struct Transaction {
    DeviceSession& session;
    HostModel& model;
    const std::string& lang;
    const WriteOptions& options;
    ValueTexts texts;
    WriteResult result;
    size_t told = 0;         // the items reported so far
    std::string late_audit;  // why a record after a send failed

    Transaction(DeviceSession& s, const std::string& l, const WriteOptions& o)
        : session(s), model(s.model()), lang(l), options(o), texts(s.model(), l) {}

    void stop(Stop kind, std::string why) {
        if (result.stop != Stop::none) return;
        result.stop = kind;
        result.why = std::move(why);
    }
    bool stopped() const { return result.stop != Stop::none; }
};

// ---- 1. order: an unlock first, then each unit before the values in it ----
void order(Transaction& t, const std::vector<WriteRequest>& requests) {
    std::vector<WriteItem> items;
    for (const WriteRequest& r : requests) {
        WriteItem item;
        item.name = r.name;
        item.given = r.given;
        items.push_back(std::move(item));
    }
    // An unlock goes first, so that the values after it are checked and sent as the open device takes them
    // (`write security_locking=CODE tag=X`).
    const std::optional<std::u16string> lock = lock_variable(t.model);
    std::stable_partition(items.begin(), items.end(),
                          [&](const WriteItem& item) { return lock && item.name == *lock; });
    t.result.items = in_unit_order(std::move(items), t.texts);
}

// The module's refusal of an item, said on it and as the transaction's stop.
void refuse(Transaction& t, WriteItem& item, std::string check, Tx then) {
    item.check = std::move(check);
    item.outcome = Outcome::refused;
    item.why = tool_text(Tx::module_refuses, t.lang, {item.check});
    t.stop(Stop::check, tool_text(then, t.lang, {qvr::to_utf8(item.name) + " " + item.check}));
}

// ---- 2. check: every value by the module's rules before anything is sent ----
void check(Transaction& t) {
    if (std::string gaps = unread_summary(t.session, t.lang); !gaps.empty())
        t.stop(Stop::unread, tool_text(Tx::at_read_before_writing, t.lang, {gaps}));
    auto& items = t.result.items;
    // Each value is judged with the values before it in place, as the device will hold them when it comes.
    std::vector<Saved> tentative;
    for (size_t i = 0; i < items.size() && t.result.stop != Stop::unread; ++i) {
        WriteItem& item = items[i];
        const bool twice = std::any_of(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i),
                                       [&](const WriteItem& o) { return o.name == item.name; });
        WriteCheck checked = twice ? WriteCheck{tool_text(Tx::given_twice, t.lang), {}}
                                   : t.session.check_write(item.name, *item.given, t.lang);
        if (!checked.refusal.empty()) {
            refuse(t, item, std::move(checked.refusal), Tx::then_nothing_written);
            continue;
        }
        item.value = std::move(checked.value);
        item.carrier = t.session.engine().write_carrier(item.name);
        if (!item.carrier) {
            item.check = tool_text(Tx::no_carrier, t.lang);
            item.outcome = Outcome::refused;
            item.why = tool_text(Tx::module_refuses, t.lang, {item.check});
            t.stop(Stop::no_command, tool_text(Tx::no_write_command, t.lang, {qvr::to_utf8(item.name)}));
            continue;
        }
        tentative.push_back({item.name, t.model.value(item.name)});
        t.model.set_value(item.name, *item.value);
        t.model.forget_computed();
    }
    put_back(t.model, tentative);
}

// ---- 5. report: each item once its outcome is final, in order ----
void report(Transaction& t, size_t end) {
    for (; t.told < end; ++t.told) {
        WriteItem& item = t.result.items[t.told];
        if (item.outcome == Outcome::not_sent && item.why.empty()) item.why = tool_text(Tx::item_not_sent, t.lang);
        if (t.options.on_item) t.options.on_item(item);
    }
}

// A saved configuration takes them all at once, or none.
void save(Transaction& t, OfflineDevice& file) {
    std::vector<OfflineDevice::Change> changes;
    for (const WriteItem& item : t.result.items) changes.push_back({item.name, item.value});
    try {
        file.store(t.model, changes, t.lang);
    } catch (const OperationError& e) {
        t.result.error = e.message;
        t.stop(Stop::file, tool_text(Tx::then_nothing_written, t.lang, {e.message}));
        return;
    }
    t.result.sent = true;
    for (WriteItem& item : t.result.items) item.outcome = Outcome::written;
}

// The items one write command carries, with the model's values before they were put in.
struct Group {
    qvr::hart::Carrier carrier;
    std::vector<WriteItem*> items;
    std::vector<Saved> before;
    std::vector<std::u16string> reread;  // the items and what the device gives anew once they change
};

// The module's verdict again, on the device's values as the commands before left them (a device may have put
// something else than was meant); the rest of the request goes as the device has it. False when it refuses.
bool recheck(Transaction& t, Group& g) {
    for (WriteItem* item : g.items) {
        WriteCheck checked = t.session.check_write(item->name, *item->given, t.lang);
        if (!checked.refusal.empty()) {
            refuse(t, *item, std::move(checked.refusal), Tx::then_not_written);
            put_back(t.model, g.before);
            return false;
        }
        item->value = std::move(checked.value);
        g.before.push_back({item->name, t.model.value(item->name)});
        t.model.set_value(item->name, *item->value);
        t.model.forget_computed();
    }
    for (WriteItem* item : g.items) g.reread.push_back(item->name);
    for (WriteItem* item : g.items)
        for (std::u16string& name : refreshed_by(t.model, item->name)) {
            if (std::find(g.reread.begin(), g.reread.end(), name) != g.reread.end()) continue;
            g.reread.push_back(name);
            auto& refreshed = t.result.refreshed;
            const auto& items = t.result.items;
            if (std::none_of(items.begin(), items.end(), [&](const WriteItem& o) { return o.name == name; }) &&
                std::find(refreshed.begin(), refreshed.end(), name) == refreshed.end())
                refreshed.push_back(name);
        }
    return true;
}

// ---- 3. send: one command, on the audit trail before and after it; false when it did not go or got no reply --
bool send(Transaction& t, Group& g) {
    auto& engine = t.session.engine();
    const qvr::hart::Carrier& carrier = g.carrier;
    const std::string what = "command " + std::to_string(carrier.command) + " (" +
                             qvr::to_utf8(engine.name(carrier.command).value_or(u"")) + ")";
    // On the audit trail before it goes: a write that cannot be recorded is not sent.
    std::vector<AuditWrite> audited;
    for (size_t k = 0; k < g.items.size(); ++k)
        audited.push_back({qvr::to_utf8(g.items[k]->name), value_json(*g.before[k].value),
                           value_json(*g.items[k]->value), carrier.command, nullptr});
    try {
        for (const AuditWrite& write : audited) audit_record(t.session, write, "sending");
    } catch (const OperationError& e) {
        put_back(t.model, g.before);
        t.stop(Stop::audit, what + " not sent: " + e.message);
        return false;
    }
    // After it, with the answer; a record that fails then ends the transaction after this command.
    auto record_sent = [&](const char* event, std::optional<int> code) {
        try {
            for (const AuditWrite& write : audited) audit_record(t.session, write, event, code);
        } catch (const OperationError& e) {
            t.late_audit = what + " was sent, but " + e.message;
        }
    };
    DeviceReply reply;
    try {
        t.result.sent = true;
        reply = t.session.send(carrier);
        record_sent("sent", reply.response_code);
    } catch (const OperationError& e) {
        record_sent("no reply", std::nullopt);
        // The request may have reached the device before the link went.
        put_back(t.model, g.before);
        for (WriteItem* item : g.items) {
            item->outcome = Outcome::unknown;
            item->why = tool_text(Tx::sent_no_reply, t.lang);
        }
        t.result.error = e.message;
        t.stop(Stop::lost, e.message);
        if (t.options.read_back == WriteOptions::ReadBack::everything) try {
                t.session.read_all();
            } catch (const OperationError&) {
                // The link is gone: what the model held before stays.
            }
        return false;
    }
    const auto meaning = engine.meaning(carrier.command, reply.response_code);
    WriteAnswer answer{carrier, reply.response_code,
                       response_text(engine, carrier.command, reply.response_code, t.lang),
                       reply.response_code != 0 && (!meaning || meaning->error())};
    for (WriteItem* item : g.items) {
        item->response_code = answer.response_code;
        item->response = answer.response;
    }
    if (answer.refused) {
        put_back(t.model, g.before);
        const std::string command =
            tool_text(Tx::command_what, t.lang,
                      {std::to_string(carrier.command), qvr::to_utf8(engine.name(carrier.command).value_or(u""))});
        const std::string refusal = tool_text(Tx::device_refused_command, t.lang,
                                              {command, std::to_string(answer.response_code), answer.response});
        for (WriteItem* item : g.items) {
            item->outcome = Outcome::refused;
            item->why = refusal;
        }
        t.stop(Stop::device, tool_text(Tx::then_names_not_written, t.lang, {refusal, names_text(g.items)}));
    }
    t.result.answers.push_back(std::move(answer));
    return true;
}

// ---- 4. read back: what the device holds now, refused or not, and whether it holds what was meant ----
void read_back(Transaction& t, Group& g) {
    try {
        const auto names = t.texts.with_unit_variables(g.reread);
        if (t.options.read_back == WriteOptions::ReadBack::everything) try {
                t.session.read_all();
            } catch (const OperationError&) {
                read_from_device(t.session, names, t.lang);
            }
        else
            read_from_device(t.session, names, t.lang);
    } catch (const OperationError& e) {
        for (WriteItem* item : g.items)
            if (item->outcome != Outcome::refused) {
                item->outcome = Outcome::unknown;
                item->why = tool_text(Tx::took_not_read_back, t.lang);
            }
        t.stop(Stop::read_back, "reading back: " + e.message);
        return;
    }
    if (t.stopped()) return;
    for (WriteItem* item : g.items) {
        // A value no read command carries is taken on the device's word.
        if (t.session.plan().carries(item->name) && !holds(*t.model.value(item->name), *item->value)) {
            item->outcome = Outcome::refused;
            item->why = tool_text(Tx::reads_back_not, t.lang,
                                  {json_value(*t.model.value(item->name)), json_value(*item->value)});
            t.stop(Stop::other_value, qvr::to_utf8(item->name) + " " + item->why);
        } else {
            item->outcome = Outcome::written;
        }
    }
}

// The write commands in the order of their first item, each with the items it carries.
std::vector<Group> groups(Transaction& t) {
    std::vector<Group> out;
    for (WriteItem& item : t.result.items) {
        auto it = std::find_if(out.begin(), out.end(), [&](const Group& g) { return g.carrier == *item.carrier; });
        if (it == out.end()) it = out.insert(out.end(), Group{*item.carrier, {}, {}, {}});
        it->items.push_back(&item);
    }
    return out;
}

// ---- the universal view: the same steps with the universal commands (a device no module describes) ----

using qvr::hart::UniversalField;

const UniversalWritable* writable(std::u16string_view name) { return universal_writable(qvr::to_utf8(name)); }
size_t command_rank(uint8_t command) {
    constexpr uint8_t kOrder[] = {18, 17, 19, 6};
    return static_cast<size_t>(std::find(std::begin(kOrder), std::end(kOrder), command) - std::begin(kOrder));
}

struct UniversalGroup {
    uint8_t command;
    std::vector<WriteItem*> items;
    std::vector<uint8_t> request;
};

// 1. order: by command, as universal_writable orders them; the order given stays within one.
void universal_order(Transaction& t, const std::vector<WriteRequest>& requests) {
    for (const WriteRequest& r : requests) {
        WriteItem item;
        item.name = r.name;
        item.given = r.given;
        if (const UniversalWritable* w = writable(r.name)) item.carrier = qvr::hart::Carrier{w->command, {}, {}};
        t.result.items.push_back(std::move(item));
    }
    std::stable_sort(t.result.items.begin(), t.result.items.end(), [](const WriteItem& a, const WriteItem& b) {
        return command_rank(a.carrier ? a.carrier->command : 0) < command_rank(b.carrier ? b.carrier->command : 0);
    });
}

// 2. check: each value by the same rules as the module's view (a text, or a whole number from 0; each name
// once), then every request built, which checks what the commands can carry. Command 18 carries the tag, the
// descriptor and the date together: what is not given goes as the device holds it.
std::vector<UniversalGroup> universal_check(Transaction& t, UniversalView& view) {
    std::vector<UniversalGroup> out;
    auto& items = t.result.items;
    for (size_t i = 0; i < items.size() && !t.stopped(); ++i) {
        WriteItem& item = items[i];
        const UniversalWritable* w = writable(item.name);
        const VARIANT& given = *item.given;
        const bool twice = std::any_of(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i),
                                       [&](const WriteItem& o) { return o.name == item.name; });
        if (!w) {
            refuse(t, item, tool_text(Tx::universal_writes_only, t.lang, {qvr::to_utf8(item.name)}),
                   Tx::then_nothing_written);
        } else if (twice) {
            refuse(t, item, tool_text(Tx::given_twice, t.lang), Tx::then_nothing_written);
        } else if (w->text && given.vt != VT_BSTR) {
            refuse(t, item, tool_text(Tx::wants_text, t.lang), Tx::then_nothing_written);
        } else if (!w->text && (given.vt != VT_I4 || given.lVal < 0)) {
            refuse(t, item, tool_text(Tx::wants_whole_from_zero, t.lang), Tx::then_nothing_written);
        } else {
            item.value = item.given;
        }
    }
    if (t.stopped()) return out;
    const auto text_of = [](const WriteItem& item) { return qvr::to_utf8(qvr::view_of(item.value->bstrVal)); };
    const auto number_of = [](const WriteItem& item) { return static_cast<uint32_t>(item.value->lVal); };
    for (WriteItem& item : items) {
        if (out.empty() || out.back().command != item.carrier->command)
            out.push_back({static_cast<uint8_t>(item.carrier->command), {}, {}});
        out.back().items.push_back(&item);
    }
    for (UniversalGroup& g : out) {
        const auto given = [&](std::u16string_view name) -> const WriteItem* {
            for (const WriteItem* item : g.items)
                if (item->name == name) return item;
            return nullptr;
        };
        qvr::hart::Result<std::vector<uint8_t>> request = std::vector<uint8_t>{};
        switch (g.command) {
            case 18: {
                const UniversalView::Reading held = view.read({"tag", "descriptor", "date"}, "write");
                const auto text = [&](std::u16string_view name) {
                    const WriteItem* item = given(name);
                    return item ? text_of(*item) : std::get<std::string>(held.values.at(qvr::to_utf8(name)).value);
                };
                qvr::hart::Result<qvr::hart::Date> date = std::get<qvr::hart::Date>(held.values.at("date").value);
                if (const WriteItem* item = given(u"date")) date = qvr::hart::parse_date(text_of(*item));
                request = date ? qvr::hart::encode_tag_descriptor_date(text(u"tag"), text(u"descriptor"), *date)
                               : qvr::hart::Result<std::vector<uint8_t>>(date.take_error());
                break;
            }
            case 17:
                request = qvr::hart::encode_message(text_of(*g.items.front()));
                break;
            case 19:
                request = qvr::hart::encode_final_assembly_number(number_of(*g.items.front()));
                break;
            case 6: {
                // A device at address 0 drives its loop current, one at any other address parks it (HART 6 and
                // later state the mode with the address).
                const uint32_t address = number_of(*g.items.front());
                request = qvr::hart::encode_polling_address(address, view.revision(), address == 0);
                break;
            }
        }
        if (!request) {
            for (WriteItem* item : g.items) {
                item->check = request.error();
                item->outcome = Outcome::refused;
                item->why = tool_text(Tx::module_refuses, t.lang, {item->check});
            }
            t.stop(Stop::check, tool_text(Tx::then_nothing_written, t.lang, {request.error()}));
            return {};
        }
        g.request = std::move(request.value());
    }
    return out;
}

// 3. send: one command, on the audit trail around it; the fields its reply echoes. False when it did not go or
// got no reply.
bool universal_send(Transaction& t, UniversalView& view, UniversalGroup& g, std::vector<UniversalField>& echoed) {
    UniversalView::Answer answer;
    bool asked = false;
    try {
        audited_send(t.session, "write", g.command, g.request, [&] {
            asked = true;
            t.result.sent = true;
            answer = view.ask(g.command, g.request);
            return answer.response_code;
        });
    } catch (const OperationError& e) {
        if (!asked) {  // the audit trail could not be written: not sent
            t.stop(Stop::audit, e.message);
            return false;
        }
        for (WriteItem* item : g.items) {
            item->outcome = Outcome::unknown;
            item->why = tool_text(Tx::sent_no_reply, t.lang);
        }
        t.result.error = e.message;
        t.stop(Stop::lost, e.message);
        return false;
    }
    const std::string what =
        tool_text(Tx::command_what, t.lang, {std::to_string(g.command), qvr::hart::universal_command(g.command)->name});
    WriteAnswer reply{qvr::hart::Carrier{g.command, {}, {}}, answer.response_code,
                      UniversalView::response_text(answer.response_code, t.lang), !answer.usable()};
    for (WriteItem* item : g.items) {
        item->response_code = reply.response_code;
        item->response = reply.response;
    }
    if (reply.refused) {
        const std::string refusal =
            tool_text(Tx::device_refused_command, t.lang, {what, std::to_string(reply.response_code), reply.response});
        for (WriteItem* item : g.items) {
            item->outcome = Outcome::refused;
            item->why = refusal;
        }
        t.stop(Stop::device, tool_text(Tx::then_names_not_written, t.lang, {refusal, names_text(g.items)}));
    }
    t.result.answers.push_back(std::move(reply));
    echoed = answer.fields;
    return !t.stopped();
}

// 4. read back: what the device holds now, against what its reply echoed. The polling address has no read
// command: its echo is what the device holds.
void universal_read_back(Transaction& t, UniversalView& view, UniversalGroup& g,
                         const std::vector<UniversalField>& echoed) {
    std::vector<std::string> names;
    for (const WriteItem* item : g.items)
        if (g.command != 6) names.push_back(qvr::to_utf8(item->name));
    UniversalView::Reading back;
    try {
        if (!names.empty()) back = view.read(names, "write");
    } catch (const OperationError& e) {
        for (WriteItem* item : g.items) {
            item->outcome = Outcome::unknown;
            item->why = tool_text(Tx::took_not_read_back, t.lang);
        }
        t.stop(Stop::read_back, "reading back: " + e.message);
        return;
    }
    for (WriteItem* item : g.items) {
        const std::string name = qvr::to_utf8(item->name);
        const auto echo =
            std::find_if(echoed.begin(), echoed.end(), [&](const UniversalField& f) { return f.name == name; });
        const auto read = back.values.find(name);
        const std::string meant = echo != echoed.end() ? view.shown_text(*echo) : std::string();
        item->shown = read != back.values.end() ? view.shown_text(read->second) : meant;
        if (!meant.empty() && item->shown != meant) {
            item->outcome = Outcome::refused;
            item->why = tool_text(Tx::reads_back_not, t.lang, {item->shown, meant});
            t.stop(Stop::other_value, name + " " + item->why);
        } else {
            item->outcome = Outcome::written;
        }
    }
}

WriteResult universal_transaction(DeviceSession& session, const std::vector<WriteRequest>& requests,
                                  const std::string& lang, const WriteOptions& options) {
    Transaction t(session, lang, options);
    UniversalView view(session, lang);
    universal_order(t, requests);
    std::vector<UniversalGroup> groups = universal_check(t, view);
    for (UniversalGroup& g : groups) {
        std::vector<UniversalField> echoed;
        if (!universal_send(t, view, g, echoed)) break;
        universal_read_back(t, view, g, echoed);
        report(t, static_cast<size_t>(g.items.back() - t.result.items.data()) + 1);
        if (t.stopped()) break;
    }
    report(t, t.result.items.size());
    return std::move(t.result);
}

}  // namespace

WriteResult write_transaction(DeviceSession& session, const std::vector<WriteRequest>& requests,
                              const std::string& lang, const WriteOptions& options) {
    if (session.universal()) return universal_transaction(session, requests, lang, options);
    Transaction t(session, lang, options);
    order(t, requests);
    check(t);
    if (options.check_only) return std::move(t.result);
    if (!t.stopped())
        if (OfflineDevice* file = session.offline()) save(t, *file);
    if (!t.stopped() && !session.offline())
        for (Group& g : groups(t)) {
            if (!recheck(t, g) || !send(t, g)) break;
            read_back(t, g);
            if (!t.late_audit.empty()) t.stop(Stop::audit, t.late_audit);
            // Items are told in order, each once its command is settled.
            size_t settled = t.told;
            while (settled < t.result.items.size() && t.result.items[settled].outcome != Outcome::not_sent) ++settled;
            report(t, settled);
            if (t.stopped()) break;
        }
    if (!t.late_audit.empty() && t.result.stop != Stop::audit) t.result.why += "; " + t.late_audit;
    report(t, t.result.items.size());
    return std::move(t.result);
}

const char* outcome_word(WriteItem::Outcome outcome) {
    switch (outcome) {
        case Outcome::written:
            return "written";
        case Outcome::refused:
            return "refused";
        case Outcome::unknown:
            return "unknown";
        case Outcome::not_sent:
            break;
    }
    return "not_sent";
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
            // A number with the decimal sign the language writes.
            std::string value = json_value(*item.value);
            if (decimal_comma(lang) && (item.value->vt == VT_R8 || item.value->vt == VT_R4))
                std::replace(value.begin(), value.end(), '.', ',');
            return tool_text(Tx::item_written, lang, {name, value}) + display;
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
