// The loading of a window's stored layout: a JSON document of the form
//
//   layout    := { "about": TEXT?, "class": NAME, "name": NAME, "properties": props, "components": [component*] }
//   component := { "class": CLASS, "name": NAME, "properties": props?, "components": [component*]? }
//   props     := { PROPERTY: value, ... }        events are properties whose value names a handler
//
// Each component is created by its class name, as the class registered
// itself (rtl/Classes.h), and owned by the window; a component nested in
// another goes where its class says (a field in its dataset).
// References between components and events bound to the window's published
// handlers are linked by name once every component exists; then the
// window's published fields are filled by name.
#include "ui/Layout.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "db/Registration.h"
#include "rtl/Classes.h"
#include "rtl/Exception.h"
#include "ui/Controls.h"
#include "ui/Forms.h"
#include "ui/Registration.h"

namespace {

std::string Str(const QString& s) { return s.toStdString(); }

// Every message here may quote names and keys from the file: they are shown
// whole, with hidden characters made visible.
[[noreturn]] void Raise(const std::string& message) { throw Exception(VisibleText(message)); }

// State of one load: the window, what it publishes, and the links that wait
// until every component exists.
struct LoadContext {
    TForm& form;
    TPublished published;
    std::vector<std::function<void()>> links;
};

// Reads one property's value as its registered type says; every failure
// names the property.
class Reader {
public:
    Reader(LoadContext& ctx, std::string where) : ctx_(ctx), where_(std::move(where)) {}

    [[noreturn]] void Fail(const std::string& what) const { Raise("Error reading " + where_ + ": " + what); }

    int Int(const QJsonValue& v, int lo, int hi) const {
        const double d = v.toDouble(0.5);
        if (!v.isDouble() || d != std::floor(d)) Fail("an integer is expected");
        if (d < lo || d > hi)
            Fail("an integer from " + std::to_string(lo) + " to " + std::to_string(hi) + " is expected, not " +
                 QString::number(d, 'g', 17).toStdString());
        return static_cast<int>(d);
    }
    bool Bool(const QJsonValue& v) const {
        if (!v.isBool()) Fail("true or false is expected");
        return v.toBool();
    }
    std::string String(const QJsonValue& v) const {
        if (!v.isString()) Fail("a string is expected");
        return Str(v.toString());
    }

    // A value of any type but a reference or an event (those wait in Link).
    void Value(const TPropertyInfo& p, const QJsonValue& v, TPropertyValue& out, TPropertyRecord& record) const {
        switch (p.Type) {
        case TPropertyType::ptInteger: out.Integer = Int(v, p.Min, p.Max); return;
        case TPropertyType::ptBoolean: out.Boolean = Bool(v); return;
        case TPropertyType::ptString: out.String = String(v); return;
        case TPropertyType::ptStrings:
            if (!v.isArray()) Fail("a list of strings is expected");
            for (const QJsonValue& s : v.toArray()) out.Strings.push_back(String(s));
            return;
        case TPropertyType::ptEmptyList:
            if (!v.isArray()) Fail("a list is expected");
            if (!v.toArray().isEmpty()) Fail("only an empty list is supported");
            return;
        case TPropertyType::ptRecord: {
            const TClassInfo* fields = FindComponentClass(p.Record);
            if (!v.isObject() || !fields) Fail("an object of " + p.Record + " is expected");
            const QJsonObject o = v.toObject();
            for (auto it = o.begin(); it != o.end(); ++it) {
                const std::string key = Str(it.key());
                const Reader sub(ctx_, where_ + "." + key);
                auto f = fields->Properties.find(key);  // the entries of a record are named exactly
                if (f == fields->Properties.end() || f->first != key) sub.Fail("property '" + key + "' does not exist");
                TPropertyRecord unused;
                sub.Value(f->second, *it, record[key], unused);
            }
            out.Record = &record;
            return;
        }
        case TPropertyType::ptReference:
        case TPropertyType::ptEvent: return;
        }
    }

    // A reference to another component of the window, or an event bound to
    // a published handler of the window, by name, once every component exists.
    void Link(TComponent& c, const TPropertyInfo& p, const QJsonValue& v) const {
        const std::string name = String(v);
        ctx_.links.push_back([reader = *this, &c, &p, name] {
            TPropertyValue value;
            if (p.Type == TPropertyType::ptReference) {
                value.Component = reader.ctx_.form.FindComponent(name);
                if (!value.Component) reader.Fail("component '" + name + "' not found");
                if (!p.Set(c, value)) reader.Fail("component '" + name + "' is not " + p.What);
                return;
            }
            const TPublished::MethodEntry* m = reader.ctx_.published.FindMethod(name);
            if (!m) reader.Fail("handler '" + name + "' not found");
            value.Handler = &m->handler;
            if (!p.Set(c, value)) reader.Fail("handler '" + name + "' does not fit this event");
        });
    }

private:
    LoadContext& ctx_;
    std::string where_;
};

void CheckKeys(const QJsonObject& o, std::initializer_list<const char*> allowed, const std::string& where) {
    for (auto it = o.begin(); it != o.end(); ++it) {
        bool known = false;
        for (const char* a : allowed) known = known || it.key() == QLatin1String(a);
        if (!known) Raise("Error reading " + where + ": unknown entry '" + Str(it.key()) + "'");
    }
}

void ReadProperties(LoadContext& ctx, TComponent& c, const std::string& name, const QJsonValue& props,
                    const TClassInfo& cls, const std::string& className) {
    if (props.isUndefined()) return;
    if (!props.isObject()) Raise("Error reading " + name + ": properties must be an object");
    const QJsonObject o = props.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const std::string prop = Str(it.key());
        const Reader r(ctx, name + "." + prop);
        const TPropertyInfo* p = cls.FindProperty(prop);
        if (!p) r.Fail("property '" + prop + "' does not exist in " + className);
        if (p->Type == TPropertyType::ptReference || p->Type == TPropertyType::ptEvent) {
            r.Link(c, *p, *it);
            continue;
        }
        TPropertyValue value;
        TPropertyRecord record;
        r.Value(*p, *it, value, record);
        try {
            p->Set(c, value);
        } catch (const Exception& e) {
            // Setters raise plain messages; name the property.
            r.Fail(e.Message());
        }
    }
}

void ReadComponents(LoadContext& ctx, const QJsonValue& list, TComponent* container, const std::string& where) {
    if (list.isUndefined()) return;
    if (!list.isArray()) Raise("Error reading " + where + ": components must be a list");
    int index = 0;
    for (const QJsonValue& item : list.toArray()) {
        const std::string at = where + ".components[" + std::to_string(index++) + "]";
        if (!item.isObject()) Raise("Error reading " + at + ": a component object is expected");
        const QJsonObject o = item.toObject();
        CheckKeys(o, {"class", "name", "properties", "components"}, at);
        const std::string className = Str(o.value("class").toString());
        const std::string name = Str(o.value("name").toString());
        if (name.empty()) Raise("Error reading " + at + ": the component has no name");
        const TClassInfo* cls = FindComponentClass(className);
        if (!cls || !cls->Create) Raise("Error reading " + name + ": class '" + className + "' not found");

        TComponent* c = cls->Create(&ctx.form);
        try {
            c->SetName(name);
        } catch (const Exception& e) {
            Raise("Error reading " + name + ": " + e.Message());
        }
        if (auto* control = dynamic_cast<TControl*>(c)) {
            if (container != &ctx.form)
                Raise("Error reading " + name + ": a control must be a child of the window");
            control->SetParentWidget(ctx.form.Window());
        }
        if (cls->Nest) {
            try {
                cls->Nest(*c, *container);
            } catch (const Exception& e) {
                Raise("Error reading " + name + ": " + e.Message());
            }
        } else if (container != &ctx.form) {
            Raise("Error reading " + name + ": only fields can be inside " + container->Name());
        }
        ReadProperties(ctx, *c, name, o.value("properties"), *cls, className);
        ReadComponents(ctx, o.value("components"), c, name);
    }
}

}  // namespace

void LoadLayout(TForm& form, const QByteArray& json) {
    // The classes a layout may name: the layers' own, registered here at the first load.
    RegisterDbClasses();
    RegisterUiClasses();
    if (form.ComponentCount() > 0) Raise("The window " + form.Name() + " already has its components");
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (doc.isNull())
        Raise("The layout of " + form.className_ + " is not valid JSON: " + Str(error.errorString()) + " at offset " +
                        std::to_string(error.offset));
    if (!doc.isObject()) Raise("The layout of " + form.className_ + " must be a JSON object");
    const QJsonObject root = doc.object();
    CheckKeys(root, {"about", "class", "name", "properties", "components"}, form.className_);
    const std::string layoutClass = Str(root.value("class").toString());
    if (layoutClass != form.className_)
        Raise("The layout is for class '" + layoutClass + "', not for '" + form.className_ + "'");

    LoadContext ctx{form, {}, {}};
    form.Publish(ctx.published);
    try {
        const std::string name = Str(root.value("name").toString());
        try {
            form.SetName(name);
        } catch (const Exception& e) {
            Raise("Error reading " + form.className_ + ".name: " + e.Message());
        }
        const TClassInfo* formClass = FindComponentClass("TForm");
        if (!formClass) Raise("The class TForm is not registered");
        ReadProperties(ctx, form, name, root.value("properties"), *formClass, form.className_);
        ReadComponents(ctx, root.value("components"), &form, name);
        for (const auto& link : ctx.links) link();
        for (const TPublished::FieldEntry& f : ctx.published.Fields()) {
            TComponent* c = form.FindComponent(f.name);
            if (!c) Raise("Error reading " + name + ": component '" + f.name + "' of " + form.className_ + " not found");
            if (!f.assign(c)) Raise("Error reading " + name + ": component '" + f.name + "' has the wrong class");
            form.FreeNotification(c);
        }
        form.publishedFields_ = ctx.published.Fields();
        for (int i = 0; i < form.ComponentCount(); ++i)
            if (auto* control = dynamic_cast<TControl*>(form.Components(i))) control->Loaded();
        form.ApplyTabOrder();
        form.Window()->setObjectName(QString::fromStdString(name));
    } catch (...) {
        form.publishedFields_.clear();
        for (const TPublished::FieldEntry& f : ctx.published.Fields()) f.assign(nullptr);
        form.OnCreate = nullptr;
        form.DestroyComponents();
        throw;
    }
}
