// Class registration: a component class registers its name, how one is
// made, its parent class and its stored properties, each with its type and
// setter. A loader of stored layouts finds classes and properties here and
// turns what it reads into calls of the setters; it knows no class itself.
// Each layer registers its classes from one function of its own, which
// whoever first needs them calls (the layout loader); nothing registers
// from a static initialiser, so a class is found whether or not anything
// else of its file is linked in.
//
// A record (a font) registers the same way, without a maker: its entries
// are the fields of a record-typed property, read before the setter runs.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "rtl/Component.h"

enum class TPropertyType {
    ptInteger,    // a whole number within [Min, Max]
    ptBoolean,
    ptString,
    ptStrings,    // a list of strings
    ptEmptyList,  // a list of definitions that must be empty
    ptRecord,     // the entries of the registered record named by Record
    ptReference,  // another component of the window, by name, linked once all exist
    ptEvent       // a handler the window publishes, by name, bound once all exist
};

struct TPropertyValue;
using TPropertyRecord = std::map<std::string, TPropertyValue>;

// What the loader read for one property; only the member of its type is set.
struct TPropertyValue {
    int Integer = 0;
    bool Boolean = false;
    std::string String;
    std::vector<std::string> Strings;
    const TPropertyRecord* Record = nullptr;  // ptRecord: the entries present; valid during the call
    TComponent* Component = nullptr;         // ptReference
    const std::any* Handler = nullptr;       // ptEvent: a std::function of the handler's own signature
};

struct TPropertyInfo {
    TPropertyType Type = TPropertyType::ptString;
    // Stores the value. Returns false only where a reference or handler is
    // of the wrong kind (the loader says so); raises Exception for a value
    // the component refuses.
    std::function<bool(TComponent&, const TPropertyValue&)> Set;
    int Min = 0, Max = 0;  // ptInteger
    std::string What;      // ptReference: what the component must be ("a data source")
    std::string Record;    // ptRecord: the record's registered name
};

struct TTextLess {
    bool operator()(const std::string& a, const std::string& b) const { return CompareText(a, b) < 0; }
};

struct TClassInfo {
    std::string Name;
    std::string Parent;  // a registered class whose properties this one has too; "" for none
    std::function<TComponent*(TComponent* owner)> Create;  // null for a record, or a class made elsewhere
    // Puts a new component of this class inside `container` (a field in a
    // dataset); raises when it cannot go there. Null: only at the top level.
    std::function<void(TComponent& component, TComponent& container)> Nest;
    std::map<std::string, TPropertyInfo, TTextLess> Properties;

    // The property by name (ASCII case-insensitive), its parents' included; null for none.
    const TPropertyInfo* FindProperty(const std::string& name) const;
};

using TPropertyMap = std::map<std::string, TPropertyInfo, TTextLess>;
using TNestFunction = std::function<void(TComponent& component, TComponent& container)>;

// The class or record registered under `name` (ASCII case-insensitive); null for none.
const TClassInfo* FindComponentClass(const std::string& name);

template <class C>
std::function<TComponent*(TComponent*)> MakerOf() {
    return [](TComponent* owner) -> TComponent* { return new C(owner); };
}

namespace rtl_p {
// Registers `info` as the class of C++ type `type`, its Parent the name the
// type `parent` is registered under (typeid(void): none). Raises Exception
// when `parent` is not registered yet. A second registration of a name
// replaces the first.
void RegisterClassOfType(TClassInfo info, std::type_index type, std::type_index parent);

template <class C, class Parent>
void Register(std::string name, std::function<TComponent*(TComponent*)> make, TNestFunction nest,
              TPropertyMap properties) {
    static_assert(std::is_base_of_v<TComponent, C>, "a registered class is a component");
    static_assert(std::is_void_v<Parent> || std::is_base_of_v<Parent, C>, "the parent is a base of the class");
    RegisterClassOfType(TClassInfo{std::move(name), "", std::move(make), std::move(nest), std::move(properties)},
                        typeid(C), typeid(Parent));
}
}  // namespace rtl_p

// Registers C under `name`, made by a layout as new C(owner), with its
// properties and those of Parent (void: none), a registered base of C:
//   RegisterClass<TEdit, TControl>("TEdit", {
//       {"Text", StringOf<TEdit>([](TEdit& e, const std::string& v) { e.SetText(v); })},
//   });
// `nest` puts one inside a container component (null: top level only).
// REQUIRES: Parent registered first (else Exception).
template <class C, class Parent = void>
void RegisterClass(std::string name, TPropertyMap properties, TNestFunction nest = nullptr) {
    rtl_p::Register<C, Parent>(std::move(name), MakerOf<C>(), std::move(nest), std::move(properties));
}

// Registers C as RegisterClass does, for a class no layout makes: a base
// whose properties its registered children have, or one made elsewhere
// whose own properties a layout sets (a window).
template <class C, class Parent = void>
void RegisterBaseClass(std::string name, TPropertyMap properties) {
    rtl_p::Register<C, Parent>(std::move(name), nullptr, nullptr, std::move(properties));
}

// Registers a record: the entries of a record-typed property (FieldOf).
void RegisterRecord(std::string name, TPropertyMap entries);

// ---- helpers for the setters of one class C ----

// An entry of a record: its type (and range) alone; the record's property stores it.
inline TPropertyInfo FieldOf(TPropertyType type, int min = 0, int max = 0) {
    TPropertyInfo p;
    p.Type = type;
    p.Min = min;
    p.Max = max;
    return p;
}

// A property of type `type` stored by f(C&, const TPropertyValue&).
template <class C, class F>
TPropertyInfo PropertyOf(TPropertyType type, F f) {
    TPropertyInfo p;
    p.Type = type;
    p.Set = [f](TComponent& c, const TPropertyValue& v) {
        f(static_cast<C&>(c), v);
        return true;
    };
    return p;
}

template <class C, class F>
TPropertyInfo IntegerOf(int min, int max, F f) {
    TPropertyInfo p = PropertyOf<C>(TPropertyType::ptInteger, [f](C& c, const TPropertyValue& v) { f(c, v.Integer); });
    p.Min = min;
    p.Max = max;
    return p;
}

template <class C, class F>
TPropertyInfo BooleanOf(F f) {
    return PropertyOf<C>(TPropertyType::ptBoolean, [f](C& c, const TPropertyValue& v) { f(c, v.Boolean); });
}

template <class C, class F>
TPropertyInfo StringOf(F f) {
    return PropertyOf<C>(TPropertyType::ptString, [f](C& c, const TPropertyValue& v) { f(c, v.String); });
}

// A record-typed property (the entries of the registered record `record`), stored by f(C&, const TPropertyRecord&).
template <class C, class F>
TPropertyInfo RecordOf(const char* record, F f) {
    TPropertyInfo p = PropertyOf<C>(TPropertyType::ptRecord, [f](C& c, const TPropertyValue& v) { f(c, *v.Record); });
    p.Record = record;
    return p;
}

// A reference to a component of class T, stored by (c.*set)(t).
template <class C, class T>
TPropertyInfo ReferenceOf(const char* what, void (C::*set)(T*)) {
    TPropertyInfo p;
    p.Type = TPropertyType::ptReference;
    p.What = what;
    p.Set = [set](TComponent& c, const TPropertyValue& v) {
        T* t = dynamic_cast<T*>(v.Component);
        if (!t) return false;
        (static_cast<C&>(c).*set)(t);
        return true;
    };
    return p;
}

// An event held in the member `event` of C, of the handler type E.
template <class C, class E>
TPropertyInfo EventOf(E C::*event) {
    TPropertyInfo p;
    p.Type = TPropertyType::ptEvent;
    p.Set = [event](TComponent& c, const TPropertyValue& v) {
        const E* handler = v.Handler ? std::any_cast<E>(v.Handler) : nullptr;
        if (!handler) return false;
        static_cast<C&>(c).*event = *handler;
        return true;
    };
    return p;
}
