/*
 * Turns COM VARIANT values into numbers and display text. number_of reads the numeric kinds, and
 * integer_of narrows those to exact integers. format_number runs a module's display format through
 * a local parser before handing it to snprintf, falling back to %G when the parser rejects it.
 * one_line and wrapped collapse whitespace and break text into lines of a given width for
 * fixed-width output.
 */
#include "format/tree_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ddhost {

// Only the listed VARIANT kinds count as numbers; strings, empty values and every other kind give
// nullopt.
std::optional<double> number_of(const VARIANT& v) {
    switch (v.vt) {
        case VT_I2:
            return v.iVal;
        case VT_I4:
            return v.lVal;
        case VT_UI1:
            return v.bVal;
        case VT_R4:
            return v.fltVal;
        case VT_R8:
            return v.dblVal;
        case VT_BOOL:
            // A true VARIANT_BOOL gives -1, following COM's VARIANT_TRUE; false gives 0.
            return v.boolVal ? -1 : 0;
        default:
            return std::nullopt;
    }
}

std::optional<long long> integer_of(const VARIANT& v) {
    auto d = number_of(v);
    // Only integral numbers in range convert (every integer kind does); anything else is not an integer to show.
    if (!d || !std::isfinite(*d) || std::trunc(*d) != *d || std::fabs(*d) > 9.0e15) return std::nullopt;
    // The 9e15 bound stays below 2^53, so every accepted double is an exact integer and the cast
    // cannot overflow.
    return static_cast<long long>(*d);
}

namespace {

// head is the printf prefix; the letter is appended later, together with the length modifier that
// format_number chooses.
struct Conversion {
    std::string head;  // "%6.3" without the conversion letter
    char letter = 'G';
};

// Parses [%][flags][width][.precision][h|l|ll]conversion with nothing after it.
std::optional<Conversion> parse(std::u16string_view f) {
    // The head starts with '%' whether or not the format has one, so "6.3f" and "%6.3f" parse
    // alike.
    Conversion c{"%", 'G'};
    size_t i = 0;
    if (i < f.size() && f[i] == u'%') ++i;
    while (i < f.size() && (f[i] == u'-' || f[i] == u'+' || f[i] == u' ' || f[i] == u'#' || f[i] == u'0'))
        c.head += static_cast<char>(f[i++]);
    // Width and precision stay small: a format from a module is not trusted with the output size.
    auto digits = [&](int limit) {
        int n = 0;
        while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') {
            n = n * 10 + (f[i] - u'0');
            // A width such as "65" reaches 65 > 64 and rejects the whole format, not just the
            // width.
            if (n > limit) return false;
            c.head += static_cast<char>(f[i++]);
        }
        return true;
    };
    if (!digits(64)) return std::nullopt;
    if (i < f.size() && f[i] == u'.') {
        c.head += '.';
        ++i;
        if (!digits(32)) return std::nullopt;
    }
    while (i < f.size() && (f[i] == u'l' || f[i] == u'h')) ++i;  // length is ours to choose
    // Exactly one character must remain: a format with no conversion letter, or with text after
    // it, is rejected.
    if (i + 1 != f.size()) return std::nullopt;
    switch (f[i]) {
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o':
            c.letter = static_cast<char>(f[i]);
            return c;
        default:
            return std::nullopt;
    }
}

template <class T>
std::string print(const std::string& head, T value) {
    char buffer[128];
    // snprintf returns the length it needs; a result of 128 characters or more is printed again
    // into a string of that length plus the terminator, which the resize then removes.
    int n = std::snprintf(buffer, sizeof buffer, head.c_str(), value);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), head.c_str(), value);
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace

std::string format_number(const VARIANT& value, std::u16string_view display_format) {
    auto d = number_of(value);
    if (!d) return {};
    // A rejected format prints as "%G".
    Conversion c = parse(display_format).value_or(Conversion{"%", 'G'});
    switch (c.letter) {
        case 'd':
        case 'i':
            // For example "4d" with 12.0 gives the head "%4" plus "lld", which prints "  12".
            if (auto n = integer_of(value)) return print(c.head + "lld", *n);
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            if (auto n = integer_of(value)) return print(c.head + "ll" + c.letter, static_cast<unsigned long long>(*n));
            break;
        default:
            // Float conversions get the double; "4d" with 2.5 fails integer_of, breaks out of the
            // switch and prints "2.5" through %G.
            return print(c.head + c.letter, *d);
    }
    // An integer conversion for a fractional value shows the value as it is.
    return print(std::string("%G"), *d);
}

// Each run of spaces, tabs, CRs and LFs becomes one space; a run at the start is skipped by the
// empty check and one at the end by the loop below.
std::string one_line(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (space && (out.empty() || out.back() == ' ')) continue;
        out += space ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::vector<std::string> wrapped(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The <= also processes the text after the last newline; an empty text yields no line, since
    // empty rests are not pushed.
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string rest = one_line(text.substr(start, end - start));
        while (rest.size() > width) {
            // The last space at or before `width` keeps each line within the width; e.g. "abc
            // defgh ij" at width 5 gives "abc", "defgh", "ij".
            size_t cut = rest.rfind(' ', width);
            if (cut == std::string::npos || cut == 0) cut = rest.find(' ', width);  // a word longer than the line
            // With no space after `width` either, the rest is one long word and stands as a line
            // of its own.
            if (cut == std::string::npos) break;
            lines.push_back(rest.substr(0, cut));
            rest.erase(0, cut + 1);
        }
        if (!rest.empty()) lines.push_back(rest);
        start = end + 1;
    }
    return lines;
}

}  // namespace ddhost
