#include "cli/usage.h"

namespace ddhost {

const char* const kTreeLegend =
    "[name]  standard menu   + submenu   - variable   * method\n"
    "[RO] read-only   [WO] write-only (no value shown)   [invalid] not valid now (shown with --all)";

namespace {

struct Help {
    const char* command;
    const char* synopsis;
    const char* text;
};

constexpr const char* kSet =
    "  --set NAME=VALUE    set a variable before anything is computed (repeatable); VALUE is a\n"
    "                      decimal integer, a number with a decimal point, empty, or \"text\"\n";
constexpr const char* kFault =
    "  --fail-at N         the N-th host call of the module fails\n"
    "  --fail-with CODE    what that call returns (default E_FAIL; a name or 0x...)\n";
constexpr const char* kDevice =
    "  --device URL        sim (the in-process simulation), hartip://HOST[:PORT] or\n"
    "                      hartip+udp://HOST[:PORT] (port 5094 by default), serial:PATH, or\n"
    "                      file:CONFIG.json, a saved configuration without a device; default:\n"
    "                      $QVR_DEVICE, else \"device\" in ~/.config/qvr/ddhost.json, else sim\n"
    "  --poll-address N    the device's polling address for command 0 (default 0)\n"
    "  --no-rts            serial: the modem keys its carrier itself (RTS is not raised around requests)\n";
constexpr const char* kLang = "  --lang en|de|fr|kt  language of labels and texts (default en)\n";

const Help kHelps[] = {
    {"info", "info", "The module's identification: manufacturer, device, HART identity, standard menus, versions.\n"},
    {"list", "list [KIND] [--lang L] [--json]",
     "The registered items of one KIND (variable, command, menu, method, array, collection, unit, refresh), or of\n"
     "all kinds, in registration order, with their labels (commands with their numbers).\n"},
    {"register", "register", "Calls the module's DllRegisterServer.\n"},
    {"unregister", "unregister", "Calls the module's DllUnregisterServer.\n"},
    {"dump", "dump [--set NAME=VALUE]... [--fail-at N [--fail-with CODE]]", "The whole model as JSON.\n"},
    {"trace", "trace KIND NAME [--set NAME=VALUE]... [--fail-at N [--fail-with CODE]]",
     "Every call the module makes on host objects while it computes one item, one per line.\n"},
    {"tree", "tree [--menu NAME | --std N] [--lang L] [--set NAME=VALUE]... [--all]",
     "The standard menus with their submenus, variables (value, unit, markers) and methods. On a saved\n"
     "configuration (--device file:) the module's offline root menu alone.\n"},
    {"layout", "layout COMMAND [--set NAME=VALUE]...",
     "The request and reply layout of one command, given by its name or its number.\n"},
    {"run", "run METHOD [options]",
     "Runs a method against the simulated device. Choices are numbered from 0, on a terminal as with --select.\n"
     "Ctrl-C at a prompt aborts the method (its abort processing runs). A saved configuration (--device file:)\n"
     "runs no method: methods work on a device through its commands; exit 1 before the method starts.\n"},
    {"identify", "identify [--device URL] [--poll-address N] [--json]",
     "The device's identity (commands 0, 12, 13 and 16): manufacturer, device type, revisions, device id, tag,\n"
     "descriptor, message, date, final assembly number, long address. A device this module does not describe\n"
     "(another make, device revision or universal revision) is shown as it is, with what differs; only\n"
     "commands 0, 12, 13 and 16 are sent to it. Other subcommands refuse such a device.\n"},
    {"read", "read NAME... [--device URL] [--poll-address N] [--json]",
     "Reads variables from the device, each read command sent once; value, unit and enumeration text.\n"},
    {"write", "write NAME=VALUE... [--device URL] [--poll-address N]",
     "Checks each value against the module, writes it with its write command, reports the device's answer\n"
     "and reads the value back. Nothing is sent when a value is refused. On a saved configuration\n"
     "(--device file:) the settings it holds are checked the same way and the file is written again, whole;\n"
     "a measurement or read-only identity item is refused.\n"},
    {"watch", "watch [--device URL] [--poll-address N] [--period S] [--count N] [--json]",
     "The observe menu's values and the device status, refreshed until Ctrl-C (or --count refreshes). A device\n"
     "in burst mode (HART-IP or serial) is listened to; a period without a burst ends in a poll.\n"},
    {"diagnose", "diagnose [--device URL] [--poll-address N] [--json]",
     "The diagnosis menu: each item with its value, each set bit of the status variables with its text.\n"},
    {"serve",
     "serve [--device URL] [--poll-address N] [--http ADDR:PORT] [--lang L] [--token TOKEN]\n"
     "      [--method-timeout S]",
     "Serves the configurator page and its API (default http://127.0.0.1:8080/). Beyond loopback only with a\n"
     "token (given, or generated and printed once) that every write and method run must carry.\n"},
    {"scan", "scan [--device URL] [--json]",
     "Sends command 0 to polling addresses 0-15 over HART-IP or serial and lists every device that answers:\n"
     "manufacturer, device type, universal and device revision, device id, long address, tag, and whether\n"
     "this module describes it (if not, what differs).\n"},
    {"upload", "upload --out FILE.json [--device URL] [--poll-address N]",
     "Saves the device's configuration, every value the read commands carry, to a JSON file.\n"},
    {"download", "download FILE.json [--device URL] [--poll-address N] [--yes]",
     "Checks the file, lists the settings that differ from the device and, confirmed, writes them and reads each\n"
     "back. security_locking is never written: unlock the device first.\n"},
    {"simulate",
     "simulate [--listen ADDR:PORT] [--poll-address N] [--pty [--baud N [--turnaround MS]]] [--state FILE.json]",
     "Serves the simulated transmitter over HART-IP (default 127.0.0.1:5094); with --pty also on a serial line\n"
     "on a pseudo-terminal (its path printed), one device behind both; in burst mode it bursts on both. With\n"
     "--baud the serial line answers as slowly as a modem's line at that speed would (11 bits a character).\n"},
};

std::string options_of(std::string_view command) {
    if (command == "list")
        return std::string(kLang) +
               "  --json              a JSON array of {kind, name, label}, commands with a number\n";
    if (command == "dump") return std::string(kSet) + kFault + kDevice;
    if (command == "trace") return std::string(kSet) + kFault;
    if (command == "tree")
        return std::string(kLang) + kSet +
               "  --all               show invalid items too, marked [invalid]\n"
               "  --menu NAME         show this menu instead of the root menu\n"
               "  --std N             show the module's standard menu N\n" +
               kDevice;
    if (command == "layout") return kSet;
    if (command == "run")
        return std::string(kSet) + kLang +
               "  --respond CMD=RC[,RC...]  the device answers command CMD with these response codes in turn\n"
               "  --select N[,N...]   the option chosen at each selection, 0-based, in turn\n"
               "  --edit 0|1[,...]    each value entry: 0 accepts the value, 1 cancels\n"
               "  --abort-after N     Abort reads true from the N-th abort-checked builtin call on\n"
               "  --max-builtins N    end a run that does not end by itself (default 10000)\n"
               "  --interactive       answer on the terminal\n"
               "  --verbose           also show each command sent to the device\n"
               "  --json              the run as JSON\n" +
               kFault + kDevice;
    if (command == "identify" || command == "read" || command == "diagnose")
        return std::string(kDevice) + kLang + "  --json              as JSON\n";
    if (command == "write") return std::string(kDevice) + kLang;
    if (command == "scan")
        return "  --device URL        hartip://, hartip+udp:// or serial:PATH\n"
               "  --no-rts            serial: the modem keys its carrier itself\n"
               "  --json              as JSON\n";
    if (command == "upload")
        return std::string(kDevice) + kLang + "  --out FILE.json     where the configuration goes\n";
    if (command == "download") return std::string(kDevice) + kLang + "  --yes               write without asking\n";
    if (command == "serve")
        return std::string(kDevice) + kLang +
               "  --http ADDR:PORT    where to serve the page (default 127.0.0.1:8080; port 0: a free one)\n"
               "  --token TOKEN       what every write and method run must carry (8 characters or more)\n"
               "  --method-timeout S  a method run no open page follows for S seconds is aborted (default 30)\n";
    if (command == "watch")
        return std::string(kDevice) + kLang +
               "  --period S          seconds between refreshes\n"
               "  --count N           stop after N refreshes\n"
               "  --json              one JSON object a refresh\n";
    if (command == "simulate")
        return "  --listen ADDR:PORT  where to serve (default 127.0.0.1:5094)\n"
               "  --pty               also answer on a pseudo-terminal, as a serial line\n"
               "  --baud N            pace that line at N bit/s (300-115200; a HART modem: 1200); default: no pacing\n"
               "  --turnaround MS     the device's pause before each answer (0-1000; default 20-50, varying)\n"
               "  --poll-address N    the device's polling address (0-15)\n"
               "  --state FILE.json   keep the device in this file: loaded at start, saved by each write\n";
    return {};
}

}  // namespace

std::string subcommand_help(std::string_view command) {
    for (const Help& h : kHelps) {
        if (command != h.command) continue;
        std::string out = "usage: ddhost [--module PATH] " + std::string(h.synopsis) + "\n\n" + h.text;
        const std::string options = options_of(command);
        if (!options.empty()) out += "\noptions:\n" + options;
        if (command == "tree") out += "\nmarkers:\n" + std::string(kTreeLegend) + "\n";
        return out;
    }
    return {};
}

}  // namespace ddhost
