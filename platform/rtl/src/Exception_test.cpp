// Exception: messages kept whole, and user text quoted so that it shows.
#include "rtl/Exception.h"

#include <gtest/gtest.h>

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
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuotedText(c.text), c.quoted);
        EXPECT_EQ(VisibleText(VisibleText(c.text)), VisibleText(c.text)) << "a second pass changes nothing";
    }
}

}  // namespace
