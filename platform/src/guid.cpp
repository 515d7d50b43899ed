// GUIDs in their registry text form.
#include "chars.h"

#include <qvr/com.h>

namespace qvr {

namespace {

using detail::hex_value;

constexpr char kHex[] = "0123456789ABCDEF";
// The registry text form; '0' stands for a hex digit.
constexpr char kPattern[] = "{00000000-0000-0000-0000-000000000000}";

// The byte order of the text: Data1, Data2, Data3 big-endian, then Data4 as written.
void to_bytes(const GUID& g, uint8_t b[16]) {
    for (int i = 0; i < 4; ++i) b[i] = uint8_t(g.Data1 >> (24 - 8 * i));
    b[4] = uint8_t(g.Data2 >> 8), b[5] = uint8_t(g.Data2);
    b[6] = uint8_t(g.Data3 >> 8), b[7] = uint8_t(g.Data3);
    for (int i = 0; i < 8; ++i) b[8 + i] = g.Data4[i];
}

// Positions in "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" where the 16 bytes begin.
constexpr int kBytePos[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};

}  // namespace

void GuidToString(const GUID& g, char out[39]) {
    uint8_t b[16];
    to_bytes(g, b);
    for (int i = 0; i < 39; ++i) out[i] = kPattern[i];
    for (int i = 0; i < 16; ++i) {
        out[kBytePos[i]] = kHex[b[i] >> 4];
        out[kBytePos[i] + 1] = kHex[b[i] & 0xF];
    }
}

bool GuidFromString(const char* text, GUID* g) {
    if (!text || !g) return false;
    for (int i = 0; i < 38; ++i) {
        if (!text[i]) return false;
        if (kPattern[i] == '0' ? hex_value(text[i]) < 0 : text[i] != kPattern[i]) return false;
    }
    if (text[38]) return false;
    uint8_t b[16];
    for (int i = 0; i < 16; ++i) b[i] = uint8_t(hex_value(text[kBytePos[i]]) << 4 | hex_value(text[kBytePos[i] + 1]));
    g->Data1 = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    g->Data2 = uint16_t(b[4] << 8 | b[5]);
    g->Data3 = uint16_t(b[6] << 8 | b[7]);
    for (int i = 0; i < 8; ++i) g->Data4[i] = b[8 + i];
    return true;
}

}  // namespace qvr
