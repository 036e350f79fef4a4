// Exception's helpers for quoting user text in messages.
#include "rtl/Exception.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {
struct HiddenRange {
    std::uint32_t first, last;  // inclusive
};
#include "HiddenCharacters.inc"

bool IsHidden(std::uint32_t cp) {
    const auto* end = std::end(kHiddenRanges);
    // The first range that ends at or after cp.
    const auto* r = std::lower_bound(std::begin(kHiddenRanges), end, cp,
                                     [](const HiddenRange& range, std::uint32_t c) { return range.last < c; });
    return r != end && r->first <= cp;
}

void AppendCodePoint(std::string& out, std::uint32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "<U+%04X>", static_cast<unsigned>(cp));
    out += buf;
}

// The code point of the well-formed UTF-8 sequence of two to four bytes at
// `i`, and its length; 0 when the bytes there are not one (cut, overlong,
// past U+10FFFF). A surrogate written as three bytes, as CESU-8 does, counts
// as one, so that it can be shown.
std::uint32_t Decode(const std::string& s, std::size_t i, std::size_t& len) {
    const auto b = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    const auto tail = [&](std::size_t k) { return (b(k) & 0xC0u) == 0x80u; };
    const unsigned c = b(i);
    if (c >= 0xC2 && c <= 0xDF && tail(i + 1)) {
        len = 2;
        return ((c & 0x1Fu) << 6) | (b(i + 1) & 0x3Fu);
    }
    if (c >= 0xE0 && c <= 0xEF && tail(i + 1) && tail(i + 2)) {
        const std::uint32_t cp = ((c & 0x0Fu) << 12) | ((b(i + 1) & 0x3Fu) << 6) | (b(i + 2) & 0x3Fu);
        if (cp < 0x800) return 0;
        len = 3;
        return cp;
    }
    if (c >= 0xF0 && c <= 0xF4 && tail(i + 1) && tail(i + 2) && tail(i + 3)) {
        const std::uint32_t cp =
            ((c & 0x07u) << 18) | ((b(i + 1) & 0x3Fu) << 12) | ((b(i + 2) & 0x3Fu) << 6) | (b(i + 3) & 0x3Fu);
        if (cp < 0x10000 || cp > 0x10FFFF) return 0;
        len = 4;
        return cp;
    }
    return 0;
}
}  // namespace

std::string VisibleText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) AppendCodePoint(out, c);
            else out += text[i];
            ++i;
            continue;
        }
        std::size_t len = 0;
        const std::uint32_t cp = Decode(text, i, len);
        if (cp != 0 && IsHidden(cp)) {
            AppendCodePoint(out, cp);
            i += len;
        } else if (cp != 0) {
            out.append(text, i, len);
            i += len;
        } else {
            out += text[i++];  // not UTF-8: as it is
        }
    }
    return out;
}

std::string QuotedText(const std::string& text) { return "'" + VisibleText(text) + "'"; }
