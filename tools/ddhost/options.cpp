// Options helpers and the --set value syntax.
#include "ddhost.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ddhost {

// Collects the value of each `extra` entry whose key equals `option`, in the order `extra` holds
// them; empty when the option was never given.
std::vector<std::string> Options::all(const std::string& option) const {
    std::vector<std::string> out;
    for (const auto& [key, value] : extra)
        if (key == option) out.push_back(value);
    return out;
}

// A later entry replaces an earlier one, so the last occurrence wins; `fallback` comes back
// untouched when the option is absent.
std::string Options::last(const std::string& option, const std::string& fallback) const {
    std::string out = fallback;
    for (const auto& [key, value] : extra)
        if (key == option) out = value;
    return out;
}

bool Options::has(const std::string& option) const {
    for (const auto& kv : extra)
        if (kv.first == option) return true;
    return false;
}

namespace {
// True only for a non-empty range [from, to) made wholly of ASCII digits. The empty range is
// false, so a lone sign or "" is rejected here.
bool all_digits(const std::string& s, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// The value as given, quoted, cut short so that the message stays one readable line.
std::string quoted(const std::string& text) {
    return "\"" + (text.size() > 40 ? text.substr(0, 40) + "..." : text) + "\"";
}
}  // namespace

// Checked in order: the word empty, then a quoted string with its quotes stripped, then an
// optionally signed integer or decimal. For example, "+7" gives i4(7), "-.5" gives r8(-0.5) and
// "3000000000" throws because it is past INT32_MAX. "1e5", "0x10" and "1.2.3" fall through to the
// final error.
qvr::Variant parse_set_value(const std::string& text) {
    if (text == "empty") return qvr::Variant();
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return qvr::Variant::str(qvr::from_utf8(std::string_view(text).substr(1, text.size() - 2)));
    const size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const size_t dot = text.find('.');
    if (dot == std::string::npos) {
        if (all_digits(text, start, text.size())) {
            // strtoll sets errno only on failure, so it is cleared first; otherwise a stale ERANGE
            // would refuse a valid number.
            errno = 0;
            const long long v = std::strtoll(text.c_str(), nullptr, 10);
            if (errno != ERANGE && v >= INT32_MIN && v <= INT32_MAX) return qvr::Variant::i4(static_cast<int32_t>(v));
            throw UsageError{"integer out of the 32-bit range " + quoted(text)};
        }
    } else {
        // Digits on at least one side of the one decimal point: "1.5", "2.", ".5".
        const bool before = all_digits(text, start, dot);
        const bool after = all_digits(text, dot + 1, text.size());
        // An empty integer part is allowed only when the point comes right after the optional
        // sign, and an empty fraction only when the point ends the text. "." alone still fails the
        // check on `before || after` below.
        const bool before_ok = before || dot == start;
        const bool after_ok = after || dot + 1 == text.size();
        if ((before || after) && before_ok && after_ok) {
            // Too many digits end in infinity or a lost fraction (ERANGE): no variable holds that.
            errno = 0;
            const double v = std::strtod(text.c_str(), nullptr);
            if (errno != ERANGE && std::isfinite(v)) return qvr::Variant::r8(v);
            throw UsageError{"number out of range " + quoted(text)};
        }
    }
    throw UsageError{"bad value " + quoted(text) + ": give a decimal integer, a number with a decimal point, empty or "
                     "a double-quoted string"};
}

}  // namespace ddhost
