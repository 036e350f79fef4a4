// Variant arithmetic and comparison, as the update rule uses them.
#include "rtl/Variant.h"

#include <gtest/gtest.h>

#include <climits>

#include "rtl/Exception.h"

namespace {

// ToString gives an empty string for Null; "null" makes that result readable in the table and in
// failure messages.
std::string Show(const Variant& v) { return v.IsNull() ? "null" : v.ToString(); }

TEST(Variant, ModTruncatesAndPropagatesNull) {
    struct Case { Variant a, b; const char* expected; };
    // The rows with a negative operand pin the sign to the dividend: -3 mod 2 is -1, but 7 mod -2
    // is 1. INT_MIN mod -1 must take the path that avoids the division.
    const Case cases[] = {
        {4, 2, "0"}, {3, 2, "1"}, {-3, 2, "-1"}, {-2, 2, "0"}, {7, -2, "1"},
        {INT_MIN, 2, "0"}, {INT_MIN, -1, "0"}, {INT_MAX, 2, "1"},
        {Variant(), 2, "null"}, {2, Variant(), "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(c.a % c.b), c.expected) << Show(c.a) << " mod " << Show(c.b);
}

TEST(Variant, EqualityNeverMatchesNullWithAnInteger) {
    EXPECT_TRUE(Variant(0) == Variant(0));
    EXPECT_FALSE(Variant() == Variant(0));
    EXPECT_FALSE(Variant(0) == Variant());
    EXPECT_TRUE(Variant() == Variant());
    EXPECT_FALSE(Variant(1) == Variant(-1));
    // Each call allocates its own vector, so this holds only if contents are compared.
    EXPECT_TRUE(Variant::FromPacket({1, 2}) == Variant::FromPacket({1, 2}));
    EXPECT_FALSE(Variant::FromPacket({1}) == Variant(1));
}

TEST(Variant, BadConversionsAndOperationsRaise) {
    // Runs f and returns the message of the Exception it throws; the fallback text matches no
    // expected message, so a call that fails to throw fails its check.
    auto message = [](auto&& f) {
        try {
            f();
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message([] { Variant().AsInteger(); }), "Could not convert variant of type (Null) into type (Integer)");
    EXPECT_EQ(message([] { Variant(1).AsPacket(); }), "Could not convert variant of type (Integer) into type (Packet)");
    EXPECT_EQ(message([] { Variant(1) % Variant(0); }), "Division by zero");
    // The divisor is a nonzero integer, so only the packet on the left can cause the error.
    EXPECT_EQ(message([] { Variant::FromPacket({}) % Variant(2); }), "Invalid variant operation");
}

}  // namespace
