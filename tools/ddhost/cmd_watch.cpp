// ddhost watch: the module's observe menu (standard menu 4) live from the device — each item's label, value
// and unit, and the device status bits in the module's words — refreshed in place on a terminal until Ctrl-C,
// one block per refresh when the output is not a terminal.
#include "ddhost.h"
#include "device_session.h"
#include "device_values.h"
#include "text_lang.h"
#include "value_texts.h"

#include <qvr/refhost/dump.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace ddhost {

using namespace qvr::refhost;

namespace {

// cmd_watch finds the observe menu through the module's standard menu entry and collects its
// variables with menu_variables. It then loops: it waits a period, asks the device for the wanted
// variables and the status, and builds either a text block or a one-line JSON object. On a
// terminal, each new block overwrites the previous one through cursor escapes; otherwise blocks
// follow one another. A SIGINT handler only sets a flag, which the loop and wait_for both check,
// and the previous handler is put back when the loop ends.
constexpr int32_t kObserveMenu = 4;

// The flag is volatile sig_atomic_t so that the handler's write is seen by the loop; cmd_watch
// resets it before each run.
volatile std::sig_atomic_t interrupted = 0;
void on_interrupt(int) { interrupted = 1; }

double parse_period(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // Besides empty input and trailing text such as "1s", the negated range test also rejects NaN,
    // because every comparison with NaN is false.
    if (text.empty() || *end != '\0' || errno == ERANGE || !(v >= 0.05 && v <= 3600.0))
        throw UsageError{"watch: --period wants seconds from 0.05 to 3600, got \"" + text + "\""};
    return v;
}

long long parse_count(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // A value below 1 is refused, so "0" and negatives fail; "10x" fails on the trailing text.
    if (text.empty() || *end != '\0' || errno == ERANGE || v < 1)
        throw UsageError{"watch: --count wants a positive whole number, got \"" + text + "\""};
    return v;
}

// Sleeps for the period in short steps, so that Ctrl-C ends the wait at once.
void wait_for(double seconds) {
    // The steady clock keeps a change of wall-clock time from stretching or cutting the wait, and
    // 20 ms steps end it within about 20 ms of Ctrl-C.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!interrupted && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace

int cmd_watch(const Options& opt) {
    if (!opt.positional.empty()) throw UsageError{"watch takes no arguments"};
    const std::string lang = opt.last("--lang", "en");
    if (!known_language(lang)) throw UsageError{"watch: unknown language \"" + lang + "\""};
    const double period = parse_period(opt.last("--period", "1"));
    // A count of 0 means the loop runs until it is interrupted.
    const long long count = opt.has("--count") ? parse_count(opt.last("--count", "")) : 0;
    const bool json = opt.has("--json");

    // One full read first: display formats and units follow settings the menu does not list.
    DeviceSession session(opt, true);
    HostModel& model = session.model();
    qvr::Bstr menu_name;
    if (FAILED(session.module().info->get_StdMenuEntry(kObserveMenu, menu_name.put())) || menu_name.view().empty())
        throw OperationError{"watch: the module names no observe menu"};
    std::vector<std::u16string> items, open;
    menu_variables(model, menu_name.view(), items, open);
    auto menu = model.compute_menu(menu_name.view());
    ValueTexts texts(model, lang);
    const std::string title = menu ? texts.pick(menu->label) : qvr::to_utf8(menu_name.view());
    // The device is asked for wanted each round, while only the variables in items are shown.
    const std::vector<std::u16string> wanted = texts.with_unit_variables(items);

    // JSON output never uses the cursor rewrite, even when stdout is a terminal.
    const bool terminal = !json && ::isatty(STDOUT_FILENO);
    // The flag is reset so that an interrupt from an earlier run does not end this one at once.
    interrupted = 0;
    struct sigaction action{}, previous{};
    action.sa_handler = on_interrupt;
    action.sa_flags = SA_RESTART;  // a transaction under way finishes; the loop ends after it
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous);

    int shown_lines = 0;
    // The first round (n is 0) reads without waiting.
    for (long long n = 0; !interrupted && (count == 0 || n < count); ++n) {
        if (n) wait_for(period);
        if (interrupted) break;
        const int status = read_from_device(session, wanted, lang);
        const auto status_var = model.computed<HostVariable>(u"device_status");
        std::vector<std::string> bits;
        // Status bits are named only when the model has device_status with a type descriptor;
        // otherwise bits stays empty and the text says "(none set)".
        if (status_var && status_var->type_descriptor())
            bits = texts.set_bits(*status_var->type_descriptor(), *qvr::Variant::i4(status));
        std::string block;
        if (json) {
            block = "{\"menu\": " + json_quote(menu_name.view()) + ", \"label\": " + json_quote(std::string_view(title)) +
                    ", \"items\": [";
            for (size_t i = 0; i < items.size(); ++i) {
                auto var = model.computed<HostVariable>(items[i]);
                const std::string unit = var ? texts.unit_text(items[i], *var) : std::string();
                block += std::string(i ? ", " : "") + "{\"name\": " + json_quote(std::u16string_view(items[i])) +
                         ", \"label\": " + json_quote(std::string_view(var ? texts.label(items[i], *var) : "")) +
                         ", \"value\": " + (var ? json_value(*var->value) : "null") +
                         ", \"unit\": " + (unit.empty() ? "null" : json_quote(std::string_view(unit))) + "}";
            }
            block += "], \"device_status\": " + std::to_string(status) + ", \"status\": [";
            for (size_t i = 0; i < bits.size(); ++i) block += (i ? ", " : "") + json_quote(std::string_view(bits[i]));
            block += "]}\n";
        } else {
            block = title + "\n";
            for (const auto& name : items) {
                auto var = model.computed<HostVariable>(name);
                if (!var) continue;
                std::string line = "  " + texts.label(name, *var) + ": " + texts.value_text(*var);
                if (std::string unit = texts.unit_text(name, *var); !unit.empty()) line += " " + unit;
                block += line + "\n";
            }
            char hex[8];
            // Only the low byte is shown; for example, a status of 0x140 prints as "0x40", and
            // "0x" plus two digits plus NUL fits in eight bytes.
            std::snprintf(hex, sizeof hex, "0x%02X", status & 0xFF);
            block += "  device status: " + std::string(hex) + (bits.empty() ? " (none set)" : "") + "\n";
            for (const std::string& bit : bits) block += "    " + bit + "\n";
        }
        // The first escape moves the cursor up shown_lines lines to the start of the line, and the
        // second clears to the end of the screen, so the new block replaces the old one. Plain
        // text that is not on a terminal gets a blank line between blocks instead.
        if (terminal && shown_lines) std::printf("\x1b[%dF\x1b[J", shown_lines);  // back over the last block
        else if (!terminal && !json && n) std::fputc('\n', stdout);
        std::fputs(block.c_str(), stdout);
        std::fflush(stdout);
        // The newline count of this block tells the next round how many lines to climb back over.
        shown_lines = static_cast<int>(std::count(block.begin(), block.end(), '\n'));
    }
    // The SIGINT handler saved before the loop is put back.
    sigaction(SIGINT, &previous, nullptr);
    return 0;
}

}  // namespace ddhost
