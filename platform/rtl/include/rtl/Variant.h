// Variant: a value that is null, a 32-bit integer or a data packet.
//
// Arithmetic and comparison follow the rules the update hook relies on:
// null propagates through `mod`, null never equals anything but null, and
// the remainder of truncated division takes the sign of the dividend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Variant {
public:
    enum class Type { Null, Integer, Packet };

    Variant() = default;  // null
    Variant(std::int32_t value) : type_(Type::Integer), integer_(value) {}  // NOLINT: implicit on purpose

    // Wraps the bytes of a data packet; the bytes are shared, never copied.
    static Variant FromPacket(std::vector<std::uint8_t> bytes);
    // Shares bytes that the caller may keep a handle to; they must not
    // change while any variant holds them (use_count() tells).
    static Variant FromSharedPacket(std::shared_ptr<const std::vector<std::uint8_t>> bytes);

    bool IsNull() const { return type_ == Type::Null; }
    bool IsInteger() const { return type_ == Type::Integer; }
    bool IsPacket() const { return type_ == Type::Packet; }

    // The integer held; raises Exception ("Could not convert variant of type
    // (Null) into type (Integer)") for anything else.
    std::int32_t AsInteger() const;
    // The packet bytes. Raises Exception when the variant holds no packet.
    const std::vector<std::uint8_t>& AsPacket() const;

    // Name of the held type, as used in conversion messages: "Null", "Integer", "Packet".
    std::string TypeName() const;
    // Display form: "" for null, decimal digits for an integer, "(Packet)" otherwise.
    std::string ToString() const;

    // Truncated remainder; null if either side is null; Exception on a zero
    // divisor ("Division by zero") or a packet operand.
    friend Variant operator%(const Variant& lhs, const Variant& rhs);
    // Equality: null == null only; integers by value; packets by content.
    friend bool operator==(const Variant& lhs, const Variant& rhs);

private:
    Type type_ = Type::Null;
    std::int32_t integer_ = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> packet_;  // set only for Type::Packet
};
