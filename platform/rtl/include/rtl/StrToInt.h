// StrToIntDef: reading a user's text as a 32-bit integer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The text read as a signed 32-bit integer: optional surrounding blanks
// (spaces and tabs), an optional '+' or '-', then one or more ASCII digits,
// within [-2147483648, 2147483647]. Anything else, empty text included,
// yields `Default`. Never raises.
std::int32_t StrToIntDef(std::string_view text, std::int32_t Default);

// The same grammar, with nullopt where StrToIntDef would give the default.
std::optional<std::int32_t> TryStrToInt(std::string_view text);
