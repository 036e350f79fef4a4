// Exception: messages kept whole, and user text quoted so that it shows.
#include "rtl/Exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using namespace std::string_literals;

TEST(Exception, MessageIsKeptWholePastANul) {
    const Exception e("a\0b"s);
    EXPECT_EQ(e.Message(), "a\0b"s);
}

TEST(QuotedText, ShowsTheWholeTextWithHiddenCharactersMadeVisible) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    const Case cases[] = {
        {"7", "'7'"},
        {"", "''"},
        {"7\0"s "8", "'7<U+0000>8'"},
        {"\0"s, "'<U+0000>'"},
        {"a\tb\nc\rd\x1b[31m", "'a<U+0009>b<U+000A>c<U+000D>d<U+001B>[31m'"},
        {"\x7f", "'<U+007F>'"},
        {"\xc2\x85", "'<U+0085>'"},                            // C1 next line
        {"abc\xe2\x80\xaexyz", "'abc<U+202E>xyz'"},            // right-to-left override
        {"\xe2\x80\xa8\xe2\x81\xa6", "'<U+2028><U+2066>'"},    // line separator, isolate
        {"\xc3\xa9\xe2\x82\xac\xef\xbc\x91", "'\xc3\xa9\xe2\x82\xac\xef\xbc\x91'"},  // é € full-width 1 stay
        {"\xc2", "'\xc2'"},                                    // a cut sequence stays as it is
        {"\xff\xfe", "'\xff\xfe'"},
        {"<U+0000>", "'<U+0000>'"},
        // Format characters that show as nothing, or steer the text's direction.
        {"7\u200b8", "'7<U+200B>8'"},  // zero-width space
        {"\u200c\u200d\u2060\ufeff", "'<U+200C><U+200D><U+2060><U+FEFF>'"},  // joiners, word joiner, BOM
        {"co\u00adop", "'co<U+00AD>op'"},                                           // soft hyphen
        {"\u061c\u180e", "'<U+061C><U+180E>'"},  // Arabic letter mark, Mongolian vowel separator
        {"\U000e0001\U000e007f", "'<U+E0001><U+E007F>'"},  // language tag, cancel tag
        {"\u202a\u202b\u202c\u202d", "'<U+202A><U+202B><U+202C><U+202D>'"},  // embeddings, overrides
        {"\u2066\u2067\u2068\u2069", "'<U+2066><U+2067><U+2068><U+2069>'"},  // isolates
        {"\u200e\u200f", "'<U+200E><U+200F>'"},                                 // direction marks
        // Separators other than the plain space.
        {"a b", "'a b'"},
        {"a\u00a0b\u3000c\u2029", "'a<U+00A0>b<U+3000>c<U+2029>'"},
        // Private use, surrogates (as CESU-8 writes them), unassigned and noncharacters.
        {"\ue000\U000f0000\U0010fffd", "'<U+E000><U+F0000><U+10FFFD>'"},
        {"\xed\xa0\x80\xed\xbf\xbf", "'<U+D800><U+DFFF>'"},
        {"\u0378\U0001fffe\uffff\U0010ffff", "'<U+0378><U+1FFFE><U+FFFF><U+10FFFF>'"},
        // What shows stays: letters, a combining mark, emoji, the replacement character.
        {"Key\u00e9e\u0301\u05d0\u4e2d", "'Key\u00e9e\u0301\u05d0\u4e2d'"},
        {"\U0001f600\u2764\ufe0f\ufffd", "'\U0001f600\u2764\ufe0f\ufffd'"},  // FE0F selects the emoji form
        // Bytes that are no UTF-8 stay as they are: overlong, past U+10FFFF, cut.
        {"\xc0\x80\xe0\x80\x80", "'\xc0\x80\xe0\x80\x80'"},
        {"\xf4\x90\x80\x80", "'\xf4\x90\x80\x80'"},
        {"\xf0\x9f\x98", "'\xf0\x9f\x98'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuotedText(c.text), c.quoted);
        EXPECT_EQ(VisibleText(VisibleText(c.text)), VisibleText(c.text)) << "a second pass changes nothing";
    }
}

// Every code point, written as UTF-8, comes out either as itself or as its
// <U+XXXX>, so the reading of every sequence length and its bounds is right.
TEST(QuotedText, EveryCodePointShowsAsItselfOrAsItsNumber) {
    auto utf8 = [](std::uint32_t cp) {
        std::string s;
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18));
            s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
        return s;
    };
    long hidden = 0, wrong = 0;
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        const std::string text = utf8(cp), shown = VisibleText(text);
        char number[16];
        std::snprintf(number, sizeof number, "<U+%04X>", static_cast<unsigned>(cp));
        if (shown == number) ++hidden;
        else if (shown != text && ++wrong <= 5) ADD_FAILURE() << "U+" << std::hex << cp << " shows as " << shown;
    }
    EXPECT_EQ(wrong, 0);
    // Unicode 15.0: 65 controls, 170 format, 2 + 16 separators, 137468 private
    // use, 2048 surrogates, 825345 unassigned (UnicodeData.txt's counts).
    EXPECT_EQ(hidden, 65 + 170 + 2 + 16 + 137468 + 2048 + 825345);
}

}  // namespace
