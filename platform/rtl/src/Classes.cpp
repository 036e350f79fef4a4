// The class registry: one table of classes by name for the program, and
// the names of the registered C++ types, so that a class names its parent
// by type.
#include "rtl/Classes.h"

#include "rtl/Exception.h"

namespace {
std::map<std::string, TClassInfo, TTextLess>& Registry() {
    static std::map<std::string, TClassInfo, TTextLess> classes;
    return classes;
}
std::map<std::type_index, std::string>& NamesOfTypes() {
    static std::map<std::type_index, std::string> names;
    return names;
}
void Store(TClassInfo info) {
    std::string name = info.Name;
    Registry().insert_or_assign(std::move(name), std::move(info));
}
}  // namespace

void rtl_p::RegisterClassOfType(TClassInfo info, std::type_index type, std::type_index parent) {
    if (parent != std::type_index(typeid(void))) {
        const auto it = NamesOfTypes().find(parent);
        if (it == NamesOfTypes().end())
            throw Exception("Class " + info.Name + " is registered before its parent class");
        info.Parent = it->second;
    }
    NamesOfTypes().insert_or_assign(type, info.Name);
    Store(std::move(info));
}

void RegisterRecord(std::string name, TPropertyMap entries) {
    Store(TClassInfo{std::move(name), "", nullptr, nullptr, std::move(entries)});
}

const TClassInfo* FindComponentClass(const std::string& name) {
    auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : &it->second;
}

const TPropertyInfo* TClassInfo::FindProperty(const std::string& name) const {
    // Parents are few and registered by the platform itself; a cycle would be its own fault.
    for (const TClassInfo* c = this; c; c = c->Parent.empty() ? nullptr : FindComponentClass(c->Parent)) {
        auto it = c->Properties.find(name);
        if (it != c->Properties.end()) return &it->second;
    }
    return nullptr;
}
