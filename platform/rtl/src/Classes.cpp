// The class registry: one table for the program, made on first use so
// that registrations from any file's static initialisation find it.
#include "rtl/Classes.h"

namespace {
std::map<std::string, TClassInfo, TTextLess>& Registry() {
    static std::map<std::string, TClassInfo, TTextLess> classes;
    return classes;
}
}  // namespace

void RegisterComponentClass(TClassInfo info) {
    std::string name = info.Name;
    Registry().insert_or_assign(std::move(name), std::move(info));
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
