// Fuzz target: StrToIntDef and TryStrToInt against a plain reference
// reading of the same grammar: optional blanks (space, tab) around, an
// optional sign, one or more ASCII digits, within the 32-bit range; and a
// refused text as its message quotes it: nothing in it hidden, so a second
// pass finds nothing more to show, no control byte left, nothing dropped.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "rtl/Exception.h"
#include "rtl/StrToInt.h"

namespace {

std::optional<std::int32_t> Reference(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
    // Compare digit strings of equal length with the bound's digits.
    const std::string_view bound = negative ? "2147483648" : "2147483647";
    if (s.size() > bound.size() || (s.size() == bound.size() && s > bound)) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return static_cast<std::int32_t>(negative ? -v : v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> want = Reference(text);
    if (TryStrToInt(text) != want) std::abort();
    // Two defaults, so a valid text that happens to equal one still shows.
    if (StrToIntDef(text, 0) != want.value_or(0)) std::abort();
    if (StrToIntDef(text, INT32_MIN) != want.value_or(INT32_MIN)) std::abort();
    if (want && TryStrToInt(std::to_string(*want)) != want) std::abort();
    if (!want) {
        const std::string shown = VisibleText(std::string(text));
        if (VisibleText(shown) != shown || shown.size() < text.size()) std::abort();
        for (unsigned char c : shown)
            if (c < 0x20 || c == 0x7F) std::abort();
    }
    return 0;
}
