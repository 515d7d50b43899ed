// A small JSON tree that prints itself pretty, keys in insertion order.
#pragma once

#include <qvr/refhost/dump.h>

#include <charconv>
#include <string>
#include <utility>
#include <vector>

namespace qvr::refhost::detail {

// The shortest text that reads back as the same float or double; 64 characters always suffice.
template <class F>
std::string shortest_text(F number) {
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, number).ptr);
}

class Json {
public:
    static Json object() { return Json(Kind::object); }
    static Json array() { return Json(Kind::array); }
    static Json null() { return scalar("null"); }
    static Json boolean(bool b) { return scalar(b ? "true" : "false"); }
    static Json number(long long n) { return scalar(std::to_string(n)); }
    static Json number_text(std::string text) { return scalar(std::move(text)); }
    static Json string(std::u16string_view s) { return scalar(json_quote(s)); }
    static Json string(std::string_view s) { return scalar(json_quote(s)); }

    Json& set(std::string key, Json value) {
        members_.emplace_back(std::move(key), std::move(value));
        return *this;
    }
    Json& push(Json value) {
        items_.push_back(std::move(value));
        return *this;
    }
    bool empty() const { return members_.empty() && items_.empty(); }

    void print(std::string& out, int indent = 0) const {
        switch (kind_) {
            case Kind::scalar: out += text_; return;
            case Kind::object:
                if (members_.empty()) {
                    out += "{}";
                    return;
                }
                out += "{\n";
                for (size_t i = 0; i < members_.size(); ++i) {
                    out.append(indent + 2, ' ');
                    out += json_quote(std::string_view(members_[i].first));
                    out += ": ";
                    members_[i].second.print(out, indent + 2);
                    out += i + 1 < members_.size() ? ",\n" : "\n";
                }
                out.append(indent, ' ');
                out += '}';
                return;
            case Kind::array:
                if (items_.empty()) {
                    out += "[]";
                    return;
                }
                out += "[\n";
                for (size_t i = 0; i < items_.size(); ++i) {
                    out.append(indent + 2, ' ');
                    items_[i].print(out, indent + 2);
                    out += i + 1 < items_.size() ? ",\n" : "\n";
                }
                out.append(indent, ' ');
                out += ']';
                return;
        }
    }

private:
    enum class Kind { scalar, object, array };
    explicit Json(Kind k) : kind_(k) {}
    static Json scalar(std::string text) {
        Json j(Kind::scalar);
        j.text_ = std::move(text);
        return j;
    }
    Kind kind_;
    std::string text_;
    std::vector<std::pair<std::string, Json>> members_;
    std::vector<Json> items_;
};

}  // namespace qvr::refhost::detail
