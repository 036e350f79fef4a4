// Internal to the db layer, not part of its API (platform/db/include holds that).
// The messages that more than one place of the data layer raises, each
// written once.
#pragma once

namespace db_messages {
inline constexpr const char kClosed[] = "Cannot perform this operation on a closed dataset";
inline constexpr const char kOpen[] = "Cannot perform this operation on an open dataset";
inline constexpr const char kReadOnly[] = "Cannot modify a read-only dataset";
inline constexpr const char kOutOfRange[] = "Record position out of range";
inline constexpr const char kEmpty[] = "Cannot perform this operation on an empty dataset";
}  // namespace db_messages
