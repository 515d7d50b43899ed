// Length-prefixed UTF-16 strings and the UTF-8 conversions used by tools and diagnostics.
#include "chars.h"

#include <qvr/ptr.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);
// The prefix holds the byte length, so the character count must fit in it twice over.
constexpr uint32_t kMaxChars = (UINT32_MAX - kPrefix - sizeof(OLECHAR)) / sizeof(OLECHAR);

// A BSTR points just past its 4-byte length prefix, which is where the allocated block begins.
uint32_t* prefix_of(BSTR s) { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(s) - kPrefix); }

}  // namespace

extern "C" {

// Allocates the prefix, the text and a terminator in one block. The prefix holds bytes, not
// characters, so len 3 stores 6; a null s yields len zero characters.
BSTR SysAllocStringLen(const OLECHAR* s, uint32_t len) {
    if (len > kMaxChars) return nullptr;
    const size_t bytes = static_cast<size_t>(len) * sizeof(OLECHAR);
    char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    const uint32_t stored = static_cast<uint32_t>(bytes);
    std::memcpy(block, &stored, kPrefix);
    BSTR text = reinterpret_cast<BSTR>(block + kPrefix);
    if (s)
        std::memcpy(text, s, bytes);
    else
        std::memset(text, 0, bytes);
    // The terminator sits past the counted length and is not included in it.
    text[len] = u'\0';
    return text;
}

BSTR SysAllocString(const OLECHAR* s) {
    // A null pointer gives a null BSTR; otherwise the length is counted up to the first zero unit.
    if (!s) return nullptr;
    const size_t n = std::char_traits<char16_t>::length(s);
    if (n > kMaxChars) return nullptr;
    return SysAllocStringLen(s, static_cast<uint32_t>(n));
}

void SysFreeString(BSTR s) {
    if (s) std::free(prefix_of(s));
}

uint32_t SysStringLen(BSTR s) {
    if (!s) return 0;
    uint32_t bytes;
    std::memcpy(&bytes, prefix_of(s), kPrefix);
    // A null BSTR reads as length 0, the same as an allocated empty string; a stored 6 gives 3.
    return bytes / sizeof(OLECHAR);
}

}  // extern "C"

namespace qvr {

namespace {
using detail::put_utf8;
constexpr char32_t kReplacement = 0xFFFD;

// Code points above U+FFFF split into a surrogate pair. U+1F600 leaves 0xF600 after the
// subtraction, which gives 0xD83D and 0xDE00.
void put_utf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}
}  // namespace

// Unpaired surrogates become U+FFFD rather than producing invalid UTF-8.
std::string to_utf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                // Reverses that split: 0xD83D followed by 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
                // U+1F600, and the low unit is consumed.
                c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
                ++i;
            } else {
                // A high surrogate not followed by a low one becomes one U+FFFD, and the next unit
                // is then read on its own.
                c = kReplacement;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = kReplacement;
        }
        put_utf8(out, c);
    }
    return out;
}

// Malformed, overlong and surrogate-encoding sequences each become one U+FFFD.
std::u16string from_utf8(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            out += static_cast<char16_t>(b0);
            ++i;
            continue;
        }
        size_t need;
        char32_t c;
        char32_t min;
        if ((b0 & 0xE0) == 0xC0) {
            need = 1, c = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            need = 2, c = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            need = 3, c = b0 & 0x07, min = 0x10000;
        } else {
            // A stray continuation byte, or a lead byte of F8 or above, becomes one U+FFFD per
            // byte.
            out += static_cast<char16_t>(kReplacement);
            ++i;
            continue;
        }
        // j counts the bytes consumed, lead included. The loop stops early at the end of input or
        // at a byte that is not a continuation byte.
        size_t j = 1;
        for (; j <= need && i + j < s.size(); ++j) {
            const auto b = static_cast<unsigned char>(s[i + j]);
            if ((b & 0xC0) != 0x80) break;
            c = (c << 6) | (b & 0x3F);
        }
        if (j <= need || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += static_cast<char16_t>(kReplacement);
            // Skips the lead and the continuation bytes already read, so a breaking byte is
            // decoded afresh. E2 82 at the end gives one U+FFFD, as does C0 80, whose value 0 is
            // below 0x80.
            i += j;
            continue;
        }
        put_utf16(out, c);
        i += j;
    }
    return out;
}

}  // namespace qvr
