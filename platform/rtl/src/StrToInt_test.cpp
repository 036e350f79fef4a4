// StrToIntDef: what the edit box's text turns into.
#include "rtl/StrToInt.h"

#include <gtest/gtest.h>

namespace {

TEST(StrToIntDef, AcceptsOnlyBlanksSignAndDigitsInRange) {
    struct Case { const char* text; std::int32_t expected; };  // default is 42
    // No accepted row expects 42, so a result of 42 can only mean that the text was refused.
    // Leading zeros keep the magnitude at 0, so the long "0...01" is read as 1.
    const Case cases[] = {
        {"", 42}, {" ", 42}, {"abc", 42}, {"-", 42}, {"+", 42}, {"1 2", 42}, {"12a", 42}, {"0x10", 42},
        {"1.5", 42}, {"--1", 42}, {"\xef\xbc\x91", 42},  // a full-width digit one
        {"0", 0}, {"-1", -1}, {"-5", -5}, {"+7", 7}, {" 12 ", 12}, {"\t-3\t", -3}, {"007", 7},
        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"2147483648", 42}, {"-2147483649", 42},
        {"99999999999999999999999", 42}, {"00000000000000000000001", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(StrToIntDef(c.text, 42), c.expected) << '"' << c.text << '"';
}

TEST(StrToIntDef, EmbeddedNulIsNotADigit) {
    // The length 3 is given because a view built from the literal alone would end at the NUL and
    // read as 1.
    EXPECT_EQ(StrToIntDef(std::string_view("1\0" "2", 3), 42), 42);
}

}  // namespace
