// ddhost layout COMMAND: the byte ranges of a command's request and reply items, as the host packs them.
#include "cli/names.h"
#include "ddhost.h"
#include "model/loaded_model.h"

#include <qvr/refhost/layout.h>

#include <cstdio>
#include <optional>
#include <string>

namespace ddhost {

namespace {

using qvr::refhost::LayoutEntry;

// Unknown operation codes show "?" in the heading rather than failing.
const char* operation_name(int32_t operation) {
    switch (operation) {
        case HOST_OP_READ:
            return "READ";
        case HOST_OP_WRITE:
            return "WRITE";
        case HOST_OP_COMMAND:
            return "COMMAND";
        default:
            return "?";
    }
}

// Either end unknown gives "?"; equal ends give one number, so first 3 and last 3 give "3", first
// 3 and last 6 give "3-6".
std::string bytes_text(const LayoutEntry& e) {
    if (!e.first || !e.last) return "?";
    if (*e.first == *e.last) return std::to_string(*e.first);
    return std::to_string(*e.first) + "-" + std::to_string(*e.last);
}

// A constant shows its value; a reference shows its name, with its kind number added when it is
// not a variable.
std::string item_text(const LayoutEntry& e) {
    if (e.constant) return "constant " + std::to_string(e.constant_value);
    if (!e.name) return "(no reference)";
    std::string name = qvr::to_utf8(*e.name);
    if (e.ref_kind != HOST_KIND_VARIABLE) name += " (kind " + std::to_string(e.ref_kind) + ")";
    return name;
}

// Constants leave the type column blank; an unknown type code gives "?", and a known size is
// appended after the type name.
std::string type_text(const LayoutEntry& e) {
    if (e.constant) return "";
    if (!e.type_code) return "?";
    std::string text = qvr::refhost::type_name(*e.type_code);
    if (e.size) text += " " + std::to_string(*e.size);
    return text;
}

// Blank for constants and a zero mask; otherwise at least two hex digits, so mask 15 prints 0x0F.
std::string mask_text(const LayoutEntry& e) {
    if (e.constant || e.mask == 0) return "";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned>(e.mask));
    return buffer;
}

std::string qualifiers_text(const LayoutEntry& e) {
    std::string text;
    if (e.info) text += "INFO";
    // A space separates the two flags only when INFO is already present, giving "INFO INDEX".
    if (e.index) text += text.empty() ? "INDEX" : " INDEX";
    return text;
}

void print_table(const char* title, const std::vector<LayoutEntry>& entries) {
    std::printf("%s:\n", title);
    if (entries.empty()) {
        std::printf("  (no data)\n");
        return;
    }
    // Column widths match the row format below so the heading lines up with the rows.
    std::printf("  %-7s %-36s %-18s %-5s %s\n", "bytes", "item", "type", "mask", "qualifiers");
    for (const auto& e : entries) {
        std::string line = "  ";
        // snprintf cuts a row longer than 127 characters rather than writing past the buffer.
        char cell[128];
        std::snprintf(cell, sizeof cell, "%-7s %-36s %-18s %-5s %s", bytes_text(e).c_str(), item_text(e).c_str(),
                      type_text(e).c_str(), mask_text(e).c_str(), qualifiers_text(e).c_str());
        line += cell;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::printf("%s\n", line.c_str());
    }
}

// The registered command that has this number, as the device knows its commands by number.
std::optional<std::u16string> command_with_number(qvr::refhost::HostModel& model, const std::string& digits,
                                                  const std::string& lang) {
    // Only one to five decimal digits count as a number, which keeps std::stoi within range (at
    // most 99999); any other text returns nullopt and is taken as a name.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int32_t number = std::stoi(digits);
    // Entries are walked in model order, and the first command whose computed number matches is
    // returned.
    for (const auto& entry : model.entries()) {
        if (entry->item().bound_kind() != HOST_KIND_COMMAND) continue;
        const std::u16string name(entry->item().bound_name());
        // A fresh object, so that the registered command is computed once, below, as for a name.
        const auto command = model.compute_command(name, qvr::refhost::HostModel::Target::fresh);
        if (command && command->number == number) return name;
    }
    // A well-formed number that matches no command is a usage error, so digits are never looked up
    // as a name.
    throw UsageError{"layout: " + tool_text(Tx::no_command_number, lang, {digits, "`ddhost list command`"})};
}

}  // namespace

int cmd_layout(const Options& opt) {
    if (opt.positional.size() != 1) throw UsageError{"layout: expected one command name or number"};

    const LoadedModule loaded = load_module(opt);
    const auto host = build_model(loaded, opt);
    qvr::refhost::HostModel& model = *host;
    const std::u16string name =
        command_with_number(model, opt.positional[0], opt.lang).value_or(qvr::from_utf8(opt.positional[0]));
    if (!model.find<qvr::refhost::HostCommand>(name))
        throw UsageError{
            unknown_name(Tx::unknown_command, opt.positional[0], registered_names(model, HOST_KIND_COMMAND), opt.lang)};
    const std::string shown = qvr::to_utf8(name);

    int status = 0;
    // Computed on the default target, unlike the fresh object used for the number lookup.
    auto command = model.compute_command(name);
    if (!command) {
        // Show what was written before the failure.
        std::fprintf(stderr, "computing %s failed: %s\n", shown.c_str(),
                     qvr::refhost::hresult_text(model.last_error()).c_str());
        command = model.find<qvr::refhost::HostCommand>(name);
        // The tables are still printed for the partly filled command, but the command exits with
        // 1.
        status = 1;
    }
    std::string heading = shown + ":";
    // Each part is optional, so a full heading reads like "NAME: command 3, READ, transaction 0".
    if (command->number) heading += " command " + std::to_string(*command->number);
    if (command->operation) heading += std::string(", ") + operation_name(*command->operation);
    if (!command->transactions->items.empty() && command->transactions->items.back()->number)
        heading += ", transaction " + std::to_string(*command->transactions->items.back()->number);
    std::printf("%s\n", heading.c_str());
    // false selects the request layout and true the reply layout.
    print_table("request", qvr::refhost::layout(model, *command, false));
    print_table("reply", qvr::refhost::layout(model, *command, true));

    // Messages the model collected while building and computing are printed after both tables.
    const auto messages = model.messages();
    if (!messages.empty()) {
        std::printf("messages:\n");
        for (const auto& m : messages) std::printf("  %s\n", qvr::to_utf8(m).c_str());
    }
    return status;
}

}  // namespace ddhost
