#include "json.h"

#include "chars.h"

#include <cstdlib>

namespace qvr::detail {

namespace {

constexpr int kMaxDepth = 64;

class Parser {
public:
    explicit Parser(std::string_view t) : t_(t) {}

    bool document(Json* out) {
        if (!value(out, 0)) return false;
        skip_ws();
        return pos_ == t_.size();
    }

private:
    void skip_ws() {
        while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\t' || t_[pos_] == '\n' || t_[pos_] == '\r'))
            ++pos_;
    }
    bool literal(std::string_view word) {
        if (t_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    bool value(Json* out, int depth) {
        if (depth > kMaxDepth) return false;
        skip_ws();
        if (pos_ >= t_.size()) return false;
        switch (t_[pos_]) {
            case '{': return object(out, depth);
            case '[': return array(out, depth);
            case '"': out->type = Json::Type::string; return string(&out->text);
            case 't': out->type = Json::Type::boolean; out->boolean = true; return literal("true");
            case 'f': out->type = Json::Type::boolean; out->boolean = false; return literal("false");
            case 'n': out->type = Json::Type::null; return literal("null");
            default: return number(out);
        }
    }

    bool object(Json* out, int depth) {
        out->type = Json::Type::object;
        return elements('}', [&] {
            skip_ws();
            std::string name;
            if (pos_ >= t_.size() || t_[pos_] != '"' || !string(&name)) return false;
            skip_ws();
            if (pos_ >= t_.size() || t_[pos_++] != ':') return false;
            Json member;
            if (!value(&member, depth + 1)) return false;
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
        if (pos_ < t_.size() && t_[pos_] == close) return ++pos_, true;
        for (;;) {
            if (!element()) return false;
            skip_ws();
            if (pos_ >= t_.size()) return false;
            const char c = t_[pos_++];
            if (c == close) return true;
            if (c != ',') return false;
        }
    }

    bool number(Json* out) {
        const size_t start = pos_;
        if (pos_ < t_.size() && t_[pos_] == '-') ++pos_;
        const size_t digits = pos_;
        while (pos_ < t_.size() && std::string_view("0123456789.eE+-").find(t_[pos_]) != std::string_view::npos)
            ++pos_;
        if (pos_ == digits || t_[digits] < '0' || t_[digits] > '9') return false;
        const std::string text(t_.substr(start, pos_ - start));
        char* end = nullptr;
        out->type = Json::Type::number;
        out->number = std::strtod(text.c_str(), &end);
        return end == text.c_str() + text.size();
    }

    bool hex4(uint32_t* v) {
        if (t_.size() - pos_ < 4) return false;
        *v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = t_[pos_++];
            const int d = hex_value(c);
            if (d < 0) return false;
            *v = *v << 4 | uint32_t(d);
        }
        return true;
    }

    bool string(std::string* out) {
        ++pos_;  // opening quote
        while (pos_ < t_.size()) {
            const char c = t_[pos_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (pos_ >= t_.size()) return false;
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
                    uint32_t cp;
                    if (!hex4(&cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        uint32_t lo;
                        if (!literal("\\u") || !hex4(&lo) || lo < 0xDC00 || lo > 0xDFFF) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return false;
                    }
                    put_utf8(*out, cp);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    std::string_view t_;
    size_t pos_ = 0;
};

}  // namespace

const Json* Json::find(std::string_view key) const {
    if (type != Type::object) return nullptr;
    for (size_t i = 0; i < member_names.size(); ++i)
        if (member_names[i] == key) return &items[i];
    return nullptr;
}

bool parse_json(std::string_view text, Json* out) {
    *out = Json{};
    return Parser(text).document(out);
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
