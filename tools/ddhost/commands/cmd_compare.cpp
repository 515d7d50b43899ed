// ddhost compare A B [--json] [--lang L]: two configurations side by side in the technician's words. A and B are
// each a snapshot of the archive (@N as history numbers them, @latest the newest), a saved configuration file
// (upload --out), or "device", the device's configuration read now. Each setting that differs is shown with its
// label, old -> new as the display shows them (unit, enumeration text) and its name; settings one side only has
// are listed after them; a setting whose unit changed is marked, its numbers not converted.
#include "archive/archive_store.h"
#include "archive/config_compare.h"
#include "archive/keep_snapshot.h"
#include "config/config_file.h"
#include "ddhost.h"
#include "format/tool_texts.h"
#include "format/value_texts.h"
#include "model/loaded_model.h"
#include "session/config_transfer.h"
#include "session/device_session.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>

namespace ddhost {

using json = nlohmann::ordered_json;

namespace {

struct Side {
    std::string word;
    Configuration config;
    json about;  // where it came from
};

Side side_of(const Options& opt, const std::string& word, std::unique_ptr<Archive>& archive) {
    Side side{word, {}, {{"side", word}}};
    if (names_snapshot(word)) {
        if (!archive) archive = std::make_unique<Archive>(opt.archive.value_or(archive_path()), opt.lang);
        Snapshot s = archived_side(*archive, word, opt.lang);
        side.about["snapshot"] = s.info.id;
        side.about["taken_at"] = s.info.taken_at;
        side.about["why"] = s.info.why;
        side.word = "@" + std::to_string(s.info.id);
        side.config = std::move(s.config);
    } else if (word == "device") {
        DeviceSession session(opt, true);
        session.warn_unread();
        side.config = held_configuration(session, opt.lang);
    } else {
        side.config = read_configuration(word, opt.lang);
        side.about["file"] = word;
    }
    return side;
}

}  // namespace

int cmd_compare(const Options& opt) {
    const std::string& lang = opt.lang;
    if (opt.positional.size() != 2) throw UsageError{"compare: " + tool_text(Tx::compare_sides, lang)};
    std::unique_ptr<Archive> archive;
    const Side a = side_of(opt, opt.positional[0], archive);
    const Side b = side_of(opt, opt.positional[1], archive);

    const LoadedModule module = load_module(opt);
    auto model = build_model(module, opt, nullptr);
    ValueTexts texts(*model, lang);
    const ConfigComparison diff = compare_configurations(*model, texts, a.config, b.config);
    if (opt.json) {
        json out = comparison_json(diff);
        out["a"] = a.about;
        out["b"] = b.about;
        std::printf("%s\n", out.dump(2).c_str());
        return 0;
    }
    if (diff.same()) std::printf("%s\n", tool_text(Tx::compare_same, lang, {a.word, b.word}).c_str());
    for (const std::string& line : comparison_lines(diff, a.word, b.word, lang)) std::printf("%s\n", line.c_str());
    return 0;
}

}  // namespace ddhost
