/*
 * Turns a text into a Json tree by recursive descent, and writes strings back as JSON literals.
 * Parser walks the text with one cursor, pos_. value dispatches on the first byte to object,
 * array, string, a literal or number; object and array share elements for their comma-separated
 * lists. Each nested value gets depth + 1, which limits recursion. A failure records the cursor
 * offset and a reason in error_, and the false passes straight up to parse_json, which copies the
 * error out.
 */
#include "json.h"

#include "chars.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace qvr::detail {

namespace {

// The outermost value is depth 0 and each array or object level adds one, so any value at depth 65
// is refused.
constexpr int kMaxDepth = 64;

class Parser {
public:
    explicit Parser(std::string_view t) : t_(t) {}

    bool document(Json* out) {
        if (!value(out, 0)) return false;
        skip_ws();
        // Trailing whitespace is allowed; any other byte after the value fails at its offset.
        return pos_ == t_.size() || fail("text after the end of the document");
    }

    const JsonError& error() const { return error_; }

private:
    // Records why the text breaks at the current byte; always false.
    bool fail(std::string what) {
        error_ = {pos_, std::move(what)};
        return false;
    }
    bool fail_here() {
        if (pos_ >= t_.size()) return fail("unexpected end of text");
        const auto c = static_cast<unsigned char>(t_[pos_]);
        // Printable ASCII is quoted as a character, and any other byte is shown in hex: a tab
        // gives "unexpected byte 0x09".
        if (c >= 0x20 && c < 0x7F) return fail(std::string("unexpected character '") + char(c) + "'");
        static constexpr char kHex[] = "0123456789abcdef";
        return fail(std::string("unexpected byte 0x") + kHex[c >> 4] + kHex[c & 0xF]);
    }
    // Takes the byte c at pos_; anything else breaks the text for the reason given.
    bool expect(char c, const char* what) {
        if (pos_ >= t_.size()) return fail_here();
        if (t_[pos_] != c) return fail(what);
        ++pos_;
        return true;
    }

    void skip_ws() {
        while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\t' || t_[pos_] == '\n' || t_[pos_] == '\r'))
            ++pos_;
    }
    bool literal(std::string_view word) {
        for (const char c : word) {
            if (pos_ >= t_.size() || t_[pos_] != c) return fail_here();
            ++pos_;
        }
        return true;
    }

    bool value(Json* out, int depth) {
        if (depth > kMaxDepth) return fail("nested more than " + std::to_string(kMaxDepth) + " levels deep");
        skip_ws();
        if (pos_ >= t_.size()) return fail_here();
        switch (t_[pos_]) {
            case '{': return object(out, depth);
            case '[': return array(out, depth);
            case '"': out->type = Json::Type::string; return string(&out->text);
            case 't': out->type = Json::Type::boolean; out->boolean = true; return literal("true");
            case 'f': out->type = Json::Type::boolean; out->boolean = false; return literal("false");
            case 'n': out->type = Json::Type::null; return literal("null");
            // Anything not recognised is tried as a number, and number reports the byte itself
            // when it is not '-' or a digit.
            default: return number(out);
        }
    }

    bool object(Json* out, int depth) {
        out->type = Json::Type::object;
        return elements('}', [&] {
            skip_ws();
            std::string name;
            if (pos_ >= t_.size()) return fail_here();
            if (t_[pos_] != '"') return fail("expected a member name in double quotes");
            if (!string(&name)) return false;
            skip_ws();
            if (!expect(':', "expected ':' after the member name")) return false;
            Json member;
            if (!value(&member, depth + 1)) return false;
            // Name and value are pushed together only after both parsed, so member_names and items
            // stay parallel. Duplicate names are all kept, and find answers the first.
            out->member_names.push_back(std::move(name));
            out->items.push_back(std::move(member));
            return true;
        });
    }

    bool array(Json* out, int depth) {
        out->type = Json::Type::array;
        return elements(']', [&] {
            Json item;
            if (!value(&item, depth + 1)) return false;
            out->items.push_back(std::move(item));
            return true;
        });
    }

    // The comma-separated elements between the opening bracket at pos_ and `close`.
    template <class Element>
    bool elements(char close, Element element) {
        ++pos_;
        skip_ws();
        // An empty list closes at once. A trailing comma, as in "[1,]", sends ']' to value and
        // fails there.
        if (pos_ < t_.size() && t_[pos_] == close) return ++pos_, true;
        for (;;) {
            if (!element()) return false;
            skip_ws();
            if (pos_ < t_.size() && t_[pos_] == close) return ++pos_, true;
            if (!expect(',', close == '}' ? "expected ',' or '}'" : "expected ',' or ']'")) return false;
        }
    }

    bool number(Json* out) {
        const size_t start = pos_;
        if (pos_ < t_.size() && t_[pos_] == '-') ++pos_;
        if (pos_ >= t_.size() || t_[pos_] < '0' || t_[pos_] > '9') return fail_here();
        // Takes a loose run of digits, '.', 'e', 'E', '+' and '-', and lets strtod judge it.
        // strtod must consume the whole run: for "1-2" it stops after 1, so pos_ is reset and the
        // error points at the number's first byte.
        while (pos_ < t_.size() && std::string_view("0123456789.eE+-").find(t_[pos_]) != std::string_view::npos)
            ++pos_;
        const std::string text(t_.substr(start, pos_ - start));
        char* end = nullptr;
        out->type = Json::Type::number;
        out->number = std::strtod(text.c_str(), &end);
        if (end == text.c_str() + text.size()) return true;
        pos_ = start;
        return fail("malformed number");
    }

    bool hex4(uint32_t* v) {
        *v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = pos_ < t_.size() ? hex_value(t_[pos_]) : -1;
            if (d < 0) return fail("expected four hexadecimal digits after \\u");
            ++pos_;
            *v = *v << 4 | uint32_t(d);
        }
        return true;
    }

    bool string(std::string* out) {
        ++pos_;  // opening quote
        // Other bytes, including UTF-8 sequences, are copied unchanged. A backslash at the very
        // end of the text leaves the loop and reports "unterminated string".
        while (pos_ < t_.size()) {
            const char c = t_[pos_];
            if (c == '"') return ++pos_, true;
            if (static_cast<unsigned char>(c) < 0x20) return fail("control character in a string");
            ++pos_;
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (pos_ >= t_.size()) break;
            switch (t_[pos_++]) {
                case '"': *out += '"'; break;
                case '\\': *out += '\\'; break;
                case '/': *out += '/'; break;
                case 'b': *out += '\b'; break;
                case 'f': *out += '\f'; break;
                case 'n': *out += '\n'; break;
                case 'r': *out += '\r'; break;
                case 't': *out += '\t'; break;
                case 'u': {
                    const size_t escape = pos_ - 2;
                    uint32_t cp;
                    if (!hex4(&cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        uint32_t lo = 0;
                        if (t_.substr(pos_, 2) != "\\u" || (pos_ += 2, !hex4(&lo)) || lo < 0xDC00 || lo > 0xDFFF) {
                            pos_ = escape;
                            return fail("high surrogate without a low surrogate");
                        }
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        pos_ = escape;
                        return fail("low surrogate without a high surrogate");
                    }
                    put_utf8(*out, cp);
                    break;
                }
                // Steps back so the error offset points at the letter after the backslash.
                default: --pos_; return fail("unknown escape");
            }
        }
        return fail("unterminated string");
    }

    std::string_view t_;
    size_t pos_ = 0;
    JsonError error_;
};

}  // namespace

const Json* Json::find(std::string_view key) const {
    if (type != Type::object) return nullptr;
    for (size_t i = 0; i < member_names.size(); ++i)
        if (member_names[i] == key) return &items[i];
    return nullptr;
}

bool parse_json(std::string_view text, Json* out, JsonError* error) {
    *out = Json{};
    Parser parser(text);
    if (parser.document(out)) return true;
    if (error) *error = parser.error();
    return false;
}

void write_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace qvr::detail
