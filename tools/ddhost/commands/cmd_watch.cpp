// ddhost watch: the module's observe menu (standard menu 4) live from the device — each item's label, value
// and unit, and the device status bits in the module's words — refreshed in place on a terminal until Ctrl-C,
// one block per refresh when the output is not a terminal. A device in burst mode is listened to: each burst
// frame that comes within a period is an update, with no request sent; without one the period ends in a poll.
#include "commands/cmd_universal.h"
#include "ddhost.h"
#include "format/live_blocks.h"
#include "format/tool_texts.h"
#include "format/tree_format.h"
#include "format/value_texts.h"
#include "model/std_menus.h"
#include "session/device_session.h"
#include "session/device_values.h"
#include "session/item_view.h"

#include <qvr/refhost/dump.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace ddhost {

using namespace qvr::refhost;

namespace {

// Listens for a burst for the period in short steps, so that Ctrl-C ends the wait at once; the burst's device
// status, absent when the period passed without one.
std::optional<int> wait_for_burst(DeviceSession& session, double seconds) {
    using namespace std::chrono;
    const auto until = steady_clock::now() + duration<double>(seconds);
    while (!live_interrupted() && steady_clock::now() < until) {
        const auto left = duration_cast<milliseconds>(until - steady_clock::now());
        const auto step = std::min(left, milliseconds(100));
        if (!session.on_wire())
            std::this_thread::sleep_for(step);
        else if (auto status = session.wait_burst(step))
            return status;
    }
    return std::nullopt;
}

}  // namespace

int cmd_watch(const Options& opt) {
    if (!opt.positional.empty()) throw UsageError{tool_text(Tx::takes_no_arguments, opt.lang, {"watch"})};
    const std::string& lang = opt.lang;
    const double period = opt.watch.period;
    const long long count = opt.watch.count.value_or(0);
    const bool json = opt.json;
    refuse_offline(device_url(opt), "watch", Tx::device_for_live, opt.lang);

    DeviceSession session(opt, false, qvr::hart::WireDevice::Accept::any);
    if (session.universal()) {
        say_universal_notice();  // a watch runs until stopped
        return watch_universal(session, opt);
    }
    HostModel& model = session.model();
    ValueTexts texts(model, lang);
    const MenuView menu = open_std_menu(session.module(), model, texts, kObserveMenu, "watch", "observe menu");
    // The percent of range beside the primary value, where the module has the variable and the menu lacks it.
    std::vector<std::u16string> items = menu.items;
    if (model.computed<HostVariable>(u"percent_range") &&
        std::find(items.begin(), items.end(), u"percent_range") == items.end())
        items.insert(items.begin() + (items.empty() ? 0 : 1), u"percent_range");
    // Set up once: the items, their units and the settings their display formats and validity follow. A refresh
    // reads again only the values the device changes by itself.
    const int setup_status = read_shown(session, texts, items, lang);
    const std::vector<std::u16string> changing = changing_variables(model, items);

    show_live_blocks(count, json, [&](long long n) -> std::optional<std::string> {
        // The first block at once, from the set-up read (so that a device in burst mode is sent nothing more);
        // later blocks listen first.
        const auto burst = n ? wait_for_burst(session, period) : std::nullopt;
        if (live_interrupted()) return std::nullopt;
        const int status = !n ? setup_status : burst ? *burst : read_from_device(session, changing, lang);
        std::string block;
        if (json) {
            // Each item is the object `read --json` and the page carry.
            nlohmann::ordered_json shown = {
                {"menu", qvr::to_utf8(menu.name)}, {"label", menu.title}, {"items", nlohmann::ordered_json::array()}};
            for (const auto& name : items) shown["items"].push_back(item_json(item_view(session, name, texts)));
            shown.update(status_fields(texts, model, status));
            block = json_layout(shown, 0) + "\n";
        } else {
            block = menu.title + "\n";
            for (const auto& name : items) block += item_line(texts, model, name);
            block += status_lines(texts, model, status);
        }
        return block;
    });
    return 0;
}

}  // namespace ddhost
