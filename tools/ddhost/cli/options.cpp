// The --set value syntax.
#include "ddhost.h"
#include "format/tool_texts.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ddhost {

namespace {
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

bool decimal_comma(const std::string& lang) { return lang == "de" || lang == "fr"; }

std::string with_decimal_point(const std::string& given, const std::string& lang) {
    // One decimal comma is a decimal point where the language writes it so; it is never dropped or taken for
    // digit grouping ("1,500" is 1.5 in German and refused in English), and a number holds one separator.
    std::string text = given;
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return text;
    if (!decimal_comma(lang)) throw UsageError{tool_text(Tx::comma_not_read, lang, {quoted(given)})};
    if (text.find_first_of(".,", comma + 1) != std::string::npos || text.find('.') != std::string::npos)
        throw UsageError{tool_text(Tx::one_separator, lang, {quoted(given)})};
    text[comma] = '.';
    return text;
}

qvr::Variant parse_set_value(const std::string& given, const std::string& lang) {
    if (given == "empty") return qvr::Variant();
    if (given.size() >= 2 && given.front() == '"' && given.back() == '"')
        return qvr::Variant::str(qvr::from_utf8(std::string_view(given).substr(1, given.size() - 2)));
    const std::string text = with_decimal_point(given, lang);
    const size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const size_t dot = text.find('.');
    if (dot == std::string::npos) {
        if (all_digits(text, start, text.size())) {
            errno = 0;
            const long long v = std::strtoll(text.c_str(), nullptr, 10);
            if (errno != ERANGE && v >= INT32_MIN && v <= INT32_MAX) return qvr::Variant::i4(static_cast<int32_t>(v));
            throw UsageError{tool_text(Tx::int_out_of_range, lang, {quoted(given)})};
        }
    } else {
        // Digits on at least one side of the one decimal point: "1.5", "2.", ".5".
        const bool before = all_digits(text, start, dot);
        const bool after = all_digits(text, dot + 1, text.size());
        const bool before_ok = before || dot == start;
        const bool after_ok = after || dot + 1 == text.size();
        if ((before || after) && before_ok && after_ok) {
            // Too many digits end in infinity or a lost fraction (ERANGE): no variable holds that.
            errno = 0;
            const double v = std::strtod(text.c_str(), nullptr);
            if (errno != ERANGE && std::isfinite(v)) return qvr::Variant::r8(v);
            throw UsageError{tool_text(Tx::number_out_of_range, lang, {quoted(given)})};
        }
    }
    throw UsageError{tool_text(Tx::bad_value, lang, {quoted(given)})};
}

}  // namespace ddhost
