// Variant: conversions and the arithmetic the program's rule needs.
#include "rtl/Variant.h"

#include "rtl/Exception.h"

// The vector is moved into shared, constant storage, so packet_ is non-null even for an empty
// packet.
Variant Variant::FromPacket(std::vector<std::uint8_t> bytes) {
    Variant v;
    v.type_ = Type::Packet;
    v.packet_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return v;
}

Variant Variant::FromSharedPacket(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    // AsPacket and operator== dereference packet_ unchecked, so a null pointer becomes an empty
    // packet here.
    if (!bytes) return FromPacket(std::vector<std::uint8_t>{});
    Variant v;
    v.type_ = Type::Packet;
    v.packet_ = std::move(bytes);
    return v;
}

std::string Variant::TypeName() const {
    switch (type_) {
        case Type::Null: return "Null";
        case Type::Integer: return "Integer";
        case Type::Packet: return "Packet";
    }
    return "Unknown";
}

// Nothing is coerced: Null raises too, instead of reading as 0.
std::int32_t Variant::AsInteger() const {
    if (type_ != Type::Integer)
        throw Exception("Could not convert variant of type (" + TypeName() + ") into type (Integer)");
    return integer_;
}

// The reference points into the shared vector, so it is valid only while some holder keeps that
// vector alive.
const std::vector<std::uint8_t>& Variant::AsPacket() const {
    if (type_ != Type::Packet)
        throw Exception("Could not convert variant of type (" + TypeName() + ") into type (Packet)");
    return *packet_;
}

std::string Variant::ToString() const {
    switch (type_) {
        case Type::Null: return "";
        case Type::Integer: return std::to_string(integer_);
        case Type::Packet: return "(Packet)";
    }
    return "";
}

Variant operator%(const Variant& lhs, const Variant& rhs) {
    // The order of these checks decides mixed cases: Null % Packet raises, while Null % 0 gives
    // Null because the divisor is not looked at until both sides are known to be integers.
    if (lhs.IsPacket() || rhs.IsPacket()) throw Exception("Invalid variant operation");
    if (lhs.IsNull() || rhs.IsNull()) return Variant();
    const std::int32_t divisor = rhs.integer_;
    if (divisor == 0) throw Exception("Division by zero");
    // INT32_MIN % -1 overflows in C++; the mathematical remainder is 0.
    if (divisor == -1) return Variant(0);
    return Variant(lhs.integer_ % divisor);  // C++ truncates: sign of the dividend
}

bool operator==(const Variant& lhs, const Variant& rhs) {
    // Comparing types first keeps Null from equalling 0, and ensures that the cases below read the
    // member both sides use.
    if (lhs.type_ != rhs.type_) return false;
    switch (lhs.type_) {
        case Variant::Type::Null: return true;
        case Variant::Type::Integer: return lhs.integer_ == rhs.integer_;
        // Compares the bytes, not the pointers, so packets built separately can be equal.
        case Variant::Type::Packet: return *lhs.packet_ == *rhs.packet_;
    }
    return false;
}
