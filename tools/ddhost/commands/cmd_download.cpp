// ddhost download FILE.json|@N [--yes]: the settings of a configuration file, or of a snapshot of the
// configuration archive, written back to the device. The device's configuration is archived before and after.
//
// Before anything is sent the file is checked whole: readable, of this format, of a device type this module
// describes, every variable known to the module and every "setting" one that a write command carries; any
// failure is exit 1 with one line. Then the device is read and the file's settings that differ are listed, each
// old -> new as the device shows it (units, enumeration texts); one not valid in the state the download makes
// (a simulation value saved while simulation was off) is "not applicable now" and not sent. The whole plan is
// checked by the module before the question (a refusal: exit 1, nothing asked or sent), and with
// --yes (or "y" at a terminal's prompt) the rest is written by one write transaction (session/write_transaction.h):
// every value checked by the module first (one refused, nothing is sent), unit variables before the values in
// those units, one command per write command, each read back after. Measurements and read-only
// identity items are never written. The lock (security_locking) is never written either: writing a lock code is
// the user's decision, made with `ddhost write security_locking=CODE` before the download. Each item is reported
// as its command is answered (written, refused, or unknown: sent without a reply); a refusal by the device or a
// device lost part-way stops the download and leaves the rest "not written". A read the device answered in part with errors writes nothing. A setting the module's
// refresh relations make follow a differing one (an xy point's values follow its index) is written after it
// ("follows"), whatever the device shows before. Exit 1 when any setting was refused, did not read back as
// written, or the download stopped.
#include "archive/keep_snapshot.h"
#include "config/config_file.h"
#include "config/config_values.h"
#include "cli/confirm.h"
#include "ddhost.h"
#include "format/tool_texts.h"
#include "format/value_texts.h"
#include "session/config_transfer.h"
#include "session/device_session.h"
#include "session/write_check.h"
#include "session/write_transaction.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <iostream>
#include <sstream>

namespace ddhost {

using namespace qvr::refhost;

namespace {

// Everything that can be said about the file without the device.
void check_file(const Options& opt, const std::string& path, const Configuration& config) {
    const LoadedModule module = load_module(opt);
    auto model = build_model(module, opt, nullptr);
    qvr::hart::CommandEngine engine(*model);
    if (std::string why = configuration_refusal(*model, engine, config, path, opt.lang); !why.empty())
        throw OperationError{why + tool_text(Tx::nothing_sent, opt.lang)};
}

// A snapshot of the archive (@N, @latest) as the configuration to write.
Configuration archived_configuration(const Options& opt, Archive* archive, const std::string& which) {
    if (archive) return archived_side(*archive, which, opt.lang).config;
    // --no-archive stores nothing; the snapshot asked for is read all the same.
    Archive reading(opt.archive.value_or(archive_path()), opt.lang);
    return archived_side(reading, which, opt.lang).config;
}

bool confirmed(size_t count, const std::string& lang) {
    return confirmed_on_terminal(count == 1 ? tool_text(Tx::confirm_download_one, lang)
                                            : tool_text(Tx::confirm_download, lang, {std::to_string(count)}),
                                 lang);
}

}  // namespace

int cmd_download(const Options& opt) {
    if (opt.positional.size() != 1) throw UsageError{"download: " + tool_text(Tx::give_one_file, opt.lang)};
    const std::string& path = opt.positional.front();
    refuse_offline(device_url(opt), "download", Tx::device_for_download, opt.lang);
    const std::string& lang = opt.lang;
    const std::unique_ptr<Archive> archive = open_archive(opt);
    const Configuration config =
        path.rfind('@', 0) == 0 ? archived_configuration(opt, archive.get(), path) : read_configuration(path, lang);
    check_file(opt, path, config);

    DeviceSession session(opt, true);
    keep_snapshot(archive.get(), session, why::before_download);
    HostModel& model = session.model();
    ValueTexts texts(model, lang);

    const DownloadPlan plan = download_plan(model, texts, config);
    const std::vector<DownloadChange>& changes = plan.changes;
    const std::vector<const ConfigEntry*>& unknown = plan.unknown;
    const size_t unchanged = plan.unchanged;
    for (const DownloadChange& c : changes)
        std::printf("%s\n",
                    (c.follows ? tool_text(Tx::download_follows, lang, {qvr::to_utf8(c.after), change_in_words(c)})
                               : tool_text(Tx::download_differs, lang, {change_in_words(c)}))
                        .c_str());
    for (const DownloadChange& c : plan.not_applicable)
        std::printf("%s\n", tool_text(Tx::download_not_applicable, lang, {change_in_words(c)}).c_str());
    for (const ConfigEntry* e : unknown)
        std::printf("%s\n", tool_text(Tx::download_unknown, lang, {e->name, e->value.dump()}).c_str());
    // The module checks each value against the device's others: with some unknown its verdict would not hold.
    if (std::string gaps = unread_summary(session, lang); !gaps.empty())
        throw OperationError{"download: " + tool_text(Tx::at_read, lang, {gaps})};
    if (changes.empty() && (!unknown.empty() || !plan.not_applicable.empty())) {
        std::printf("%s\n", tool_text(Tx::download_nothing_to_write, lang,
                                      {std::to_string(unchanged), std::to_string(unknown.size())})
                                .c_str());
        return unknown.empty() ? 0 : 1;
    }
    if (changes.empty()) {
        std::printf("%s\n", tool_text(Tx::download_holds_all, lang, {path, std::to_string(unchanged)}).c_str());
        return 0;
    }
    std::vector<WriteRequest> requests;
    for (const DownloadChange& c : changes) requests.push_back({c.name, variant_of(c.entry->value)});
    // One write transaction: every value checked by the module first (nothing is sent when one is refused),
    // then one command per write command, each item reported once its command is answered and read back, so
    // that a download cut short has said what was written. A refusal stops it there.
    size_t written = 0, refused = 0, unsure = unknown.size(), unsent = 0;
    WriteOptions options;
    options.on_item = [&](const WriteItem& item) {
        std::printf("%s\n", item_line(item, model, texts).c_str());
        std::fflush(stdout);
        switch (item.outcome) {
            case WriteItem::Outcome::written:
                ++written;
                break;
            case WriteItem::Outcome::refused:
                ++refused;
                break;
            case WriteItem::Outcome::unknown:
                ++unsure;
                break;
            case WriteItem::Outcome::not_sent:
                ++unsent;
                break;
        }
    };
    // The whole plan is checked by the module before the question: a yes is never answered by a refusal.
    WriteOptions check_only;
    check_only.check_only = true;
    WriteResult result = write_transaction(session, requests, lang, check_only);
    if (result.complete()) {
        if (!opt.yes && !confirmed(changes.size(), lang)) {
            std::printf("%s\n", tool_text(Tx::give_yes, lang, {std::to_string(changes.size())}).c_str());
            return 0;
        }
        result = write_transaction(session, requests, lang, options);
    } else {
        for (const WriteItem& item : result.items) options.on_item(item);
    }
    if (result.sent) keep_snapshot(archive.get(), session, why::after_download);
    std::string summary = tool_text(Tx::download_summary, lang,
                                    {std::to_string(written), std::to_string(refused), std::to_string(unchanged)});
    if (unsure) summary += tool_text(Tx::download_summary_unknown, lang, {std::to_string(unsure)});
    if (unsent) summary += tool_text(Tx::download_summary_not_written, lang, {std::to_string(unsent)});
    if (!plan.not_applicable.empty())
        summary += tool_text(Tx::download_summary_not_applicable, lang, {std::to_string(plan.not_applicable.size())});
    std::printf("%s\n", summary.c_str());
    std::fflush(stdout);
    if (!result.complete())
        throw OperationError{"download: " +
                             (result.sent ? tool_text(Tx::download_stopped, lang, {result.why}) : result.why)};
    return unsure ? 1 : 0;
}

}  // namespace ddhost
