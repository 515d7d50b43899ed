/*
 * Builds the text `ddhost SUBCOMMAND --help` prints from a fixed table with one entry per
 * subcommand. subcommand_help looks up the entry whose command word equals the one asked for. It
 * puts the common `usage: ddhost [--module PATH]` head before the entry's synopsis, then adds the
 * description and the options text the caller passes. Two cases get one more section: tree gets
 * the marker legend, and read and write get the wrapped list of universal view names. An unknown
 * command gives an empty string, which cannot be mistaken for real help, since that always starts
 * with `usage:`.
 */
#include "cli/usage.h"

#include "format/tool_texts.h"

#include <qvr/hart/universal_commands.h>

namespace ddhost {

namespace {

// One subcommand's help entry; all three fields point at string literals held in kHelps.
struct Help {
    // The word subcommand_help compares with the requested command; the comparison is exact and
    // case-sensitive, so "Tree" matches nothing.
    const char* command;
    // Printed right after `usage: ddhost [--module PATH] `. It may span lines, as serve's and
    // simulate's do, and their continuation lines are indented by hand to sit under the command
    // word.
    const char* synopsis;
    // The description; each one ends in a newline so that the options or extra sections after it
    // start on a fresh line.
    const char* text;
};

// The names the universal view reads, as the wire layer lists them, wrapped.
std::string universal_names_text() {
    // The heading opens the first line and the names follow on that line, each written as a blank,
    // the name and a comma.
    std::string out = "Universal view names:";
    // Names are taken in the order the wire layer returns them, with no sorting.
    for (std::string_view name : qvr::hart::universal_names()) {
        // The left side is the current line's length: the distance from the last newline to the
        // end. While there is no newline yet, npos arithmetic wraps and gives the whole size plus
        // one, which is 22 for the heading alone. A name that would carry the line past 110 starts
        // a new line indented by one blank; with the blank before each name, that makes two.
        if (out.size() - out.rfind('\n') + name.size() > 110) out += "\n ";
        out += " " + std::string(name) + ",";
    }
    // Turns the last comma into the closing full stop. With no names at all it replaces the
    // heading's colon instead, giving `Universal view names.`
    out.back() = '.';
    // The HART 6 note and the list of written names are fixed text, added after the wrapped names.
    return out +
           "\n(long_tag from HART 6 on.) It writes tag, descriptor, date, message, final_assembly_number and\n"
           "polling_address.\n";
}

// Searched linearly by subcommand_help, and the first entry with a matching command wins, so each
// command word appears once. The order of entries has no effect on any output.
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
     "runs no method: methods work on a device through its commands; exit 1 before the method starts. A method\n"
     "the module says is not valid now is refused (exit 2, naming the values its condition looks at) unless\n"
     "--force is given.\n"},
    {"identify", "identify [--device URL] [--poll-address N] [--json]",
     "The device's identity (commands 0, 12, 13 and 16): manufacturer, device type, revisions, device id, tag,\n"
     "descriptor, message, date, final assembly number, long address. A device this module does not describe\n"
     "(another make, device revision or universal revision) is shown as it is, with what differs, through the\n"
     "universal view (read, write, watch and diagnose too); other subcommands refuse such a device.\n"},
    {"read", "read NAME... [--device URL] [--poll-address N] [--json]",
     "Reads variables from the device, each read command sent once; value, unit and enumeration text.\n"},
    {"send", "send CMD [--data HEX] [--yes] [--device URL] [--poll-address N] [--json]",
     "Sends one command to the device and shows the response code with its meaning, the device status bits, the\n"
     "reply's data bytes in hex and, for a universal command, its decoded fields. CMD 256-65535 goes as command\n"
     "31 with the 16-bit number first. A command that may change the device (a write or action, a device-specific\n"
     "command the module does not mark as a read, any command ddhost does not know) needs --yes; without it\n"
     "nothing is sent (exit 2). Exit 1 for an error response code.\n"},
    {"conform", "conform [--writes [--yes]] [--universal] [--device URL] [--poll-address N] [--json] [--junit FILE]",
     "Checks the device against the module's description: command 0 by its universal revision, then every read\n"
     "command at every index value, the universal and common-practice reads among them. Each reply's response\n"
     "code must be one the module lists, its length the layout's, each value of its type (enumeration value,\n"
     "float, range, packed ASCII, date, unit code, no reserved status bit); a variable several commands carry\n"
     "must read the same. A device the module does not describe (or --universal) gets the universal commands\n"
     "only. --writes sends each write command with the values just read and reads them back (asked on a\n"
     "terminal, else refused without --yes); a write the lock refuses is reported as locked. Exit 0 when every\n"
     "check passed, 1 when one failed.\n"},
    {"write", "write NAME=VALUE... [--device URL] [--poll-address N]",
     "Checks each value against the module, writes it with its write command (units first), reports the\n"
     "device's answer and reads the value back with what changes with it. Nothing is sent when a value is\n"
     "refused; a refusal by the device stops the write there. On a saved configuration\n"
     "(--device file:) the settings it holds are checked the same way and the file is written again, whole;\n"
     "a measurement or read-only identity item is refused.\n"},
    {"watch", "watch [--device URL] [--poll-address N] [--period S] [--count N] [--json]",
     "The observe menu's values and the device status, refreshed until Ctrl-C (or --count refreshes). A device\n"
     "in burst mode (HART-IP or serial) is listened to; a period without a burst ends in a poll.\n"},
    {"diagnose", "diagnose [--device URL] [--poll-address N] [--json]",
     "The diagnosis menu: each item with its value, each set bit of the status variables with its text.\n"},
    {"serve",
     "serve [--device URL] [--poll-address N] [--http ADDR:PORT] [--lang L] [--token TOKEN]\n"
     "      [--method-timeout S] [--universal]",
     "Serves the configurator page and its API (default http://127.0.0.1:8080/). Beyond loopback only with a\n"
     "token (given, or generated and printed once) that every write and method run must carry. A device no\n"
     "installed module describes (or this module's with --universal) gets the universal view: its identity,\n"
     "PV, loop current, percent of range, status and the trend, without menus, methods or writes.\n"},
    {"scan", "scan [FIRST-LAST] [--device URL] [--lang L] [--json]",
     "Sends command 0 to polling addresses 0-63 (HART 5 devices use 0-15, HART 6 and 7 up to 63), or to the\n"
     "range given (scan 0-15, scan 20), over HART-IP or serial. An empty address costs a short wait: 64 take\n"
     "about 20 s over HART-IP and 45 s on a serial line; a terminal shows the progress. It lists every device\n"
     "that answers:\n"
     "manufacturer, device type, universal, device, software and hardware revision, device id, long address,\n"
     "tag, and whether this module describes it (if not, what differs). Over a serial line it then listens for\n"
     "devices in burst mode and marks them.\n"},
    {"upload", "upload --out FILE.json [--device URL] [--poll-address N]",
     "Saves the device's configuration, every value the read commands carry, to a JSON file.\n"},
    {"download", "download FILE.json [--device URL] [--poll-address N] [--yes]",
     "Checks the file, lists the settings that differ from the device and, confirmed, writes them and reads each\n"
     "back; nothing is sent when the module refuses one, a refusal by the device stops it there.\n"
     "security_locking is never written: unlock the device first.\n"},
    {"audit", "audit [--since TIME] [--json]",
     "Shows the audit trail: every write the host made to a device, recorded before it was sent (\"sending\") and\n"
     "after (\"sent\" with the response code, or \"no reply\"): time (UTC), user, device, variable, old and new\n"
     "value, command. The trail is $XDG_STATE_HOME/ddhost/audit.jsonl (else ~/.local/state/ddhost/audit.jsonl),\n"
     "or the file QVR_AUDIT names. A missing trail is empty; a malformed line is reported and skipped.\n"},
    {"audit-log", "audit-log [--device URL] [--lang L] [--json]",
     "Reads the device's audit log of HART-IP sessions (version 2, a secure session): for each session attempt,\n"
     "failed ones included, the client's address and port, the server port, connect and disconnect times (UTC),\n"
     "the status summary in words, the configuration change counters, and the requests, responses and publishes\n"
     "counted. Over hartip:// (version 1) there is no audit log to read.\n"},
    {"simulate",
     "simulate [--listen ADDR:PORT] [--poll-address N[,N...]] [--foreign N]... [--pty [--baud N [--turnaround MS]]]\n"
     "         [--state FILE.json] [--psk-file FILE [--allow-v1]] [--level M] [--fault NAME]",
     "Serves the simulated transmitter over HART-IP (default 127.0.0.1:5094); with --pty also on a serial line\n"
     "on a pseudo-terminal (its path printed), one loop behind both; in burst mode it bursts on both. Several\n"
     "polling addresses put a transmitter at each (multidrop), each with its own device id and tag. With --baud\n"
     "the serial line answers as slowly as a modem's line at that speed would (11 bits a character).\n"
     "\n"
     "The transmitter measures as the real one does: the process level (drifting slowly, or held with --level)\n"
     "gives the sensor pressure over the density factor; the device damps it (level_damping), calibrates it\n"
     "(calibration_mode: the empty and full calibration, wet or dry, or the pressure itself), linearizes it when\n"
     "the table is active, and drives 4 to 20 mA over the values for 4 and 20 mA, limited as its output is\n"
     "(current_low_limit). simulation_mode and simulation_value replace the loop current, the pressure, the\n"
     "level or the volume; while a simulation is on, diagnose shows its warning. With --fault the device reports\n"
     "that error (command 48, the malfunction bit) and its output gives the alarm current alarm_selection_code_1\n"
     "selects (MIN, MAX or HOLD).\n"},
};

}  // namespace

// Stops at the first matching entry and builds that entry's whole text in one string.
std::string subcommand_help(std::string_view command, const std::string& options) {
    for (const Help& h : kHelps) {
        if (command != h.command) continue;
        // The two newlines after the synopsis leave one blank line before the description. For
        // example, `info` gives `usage: ddhost [--module PATH] info`, then a blank line, then its
        // one-line description.
        std::string out = "usage: ddhost [--module PATH] " + std::string(h.synopsis) + "\n\n" + h.text;
        // The caller's options text is added as it is, under an `options:` heading, and only when
        // it is non-empty, so a subcommand without options shows no empty heading.
        if (!options.empty()) out += "\noptions:\n" + options;
        // The legend is always in English whatever --lang was given, since this function takes no
        // language.
        if (command == "tree") out += "\nmarkers:\n" + tool_text(Tx::tree_legend, "en") + "\n";
        // Only read and write get the universal names, placed after the options section.
        if (command == "read" || command == "write") out += "\n" + universal_names_text();
        return out;
    }
    // Reached only when no entry matched.
    return {};
}

}  // namespace ddhost
