// Exception's helpers for quoting user text in messages.
#include "rtl/Exception.h"

#include <cstdio>

namespace {
void AppendCodePoint(std::string& out, unsigned cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "<U+%04X>", cp);
    out += buf;
}

// The code point of a two- or three-byte UTF-8 sequence at `i` that must be
// made visible, and its length; 0 otherwise.
unsigned HiddenSequence(const std::string& s, std::size_t i, std::size_t& len) {
    const auto b = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    if (b(i) == 0xC2 && b(i + 1) >= 0x80 && b(i + 1) <= 0x9F) {  // C1 controls
        len = 2;
        return b(i + 1);
    }
    if (b(i) == 0xE2 && (b(i + 1) == 0x80 || b(i + 1) == 0x81) && (b(i + 2) & 0xC0) == 0x80) {
        const unsigned cp = 0x2000u | ((b(i + 1) & 0x3Fu) << 6) | (b(i + 2) & 0x3Fu);
        // Marks and overrides of direction, line and paragraph separators, isolates.
        if (cp == 0x200E || cp == 0x200F || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069)) {
            len = 3;
            return cp;
        }
    }
    return 0;
}
}  // namespace

std::string VisibleText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            AppendCodePoint(out, c);
            ++i;
            continue;
        }
        std::size_t len = 0;
        if (c >= 0xC2) {
            if (const unsigned cp = HiddenSequence(text, i, len)) {
                AppendCodePoint(out, cp);
                i += len;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::string QuotedText(const std::string& text) { return "'" + VisibleText(text) + "'"; }
