// The loading of a window's stored layout: a JSON document of the form
//
//   layout    := { "about": TEXT?, "class": NAME, "name": NAME, "properties": props, "components": [component*] }
//   component := { "class": CLASS, "name": NAME, "properties": props?, "components": [component*]? }
//   props     := { PROPERTY: value, ... }        events are properties whose value names a handler
//
// Each component is created by its class name (the table below) and owned by
// the window; a component nested in a dataset is a field of that dataset.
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

#include "db/ClientDataSet.h"
#include "db/DataSetProvider.h"
#include "db/DataSource.h"
#include "ui/DBCtrls.h"
#include "ui/DBGrids.h"
#include "ui/Forms.h"
#include "ui/StdCtrls.h"

namespace {

struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return CompareText(a, b) < 0; }
};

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

// The ranges a layout's numbers must lie in, so that nothing downstream
// (Qt's geometry, font sizes, a negated height) comes near the limits of
// its arithmetic. Window-system coordinates are 16-bit signed on X11.
struct Range {
    int lo, hi;
};
constexpr Range kPosition{-32768, 32767};  // Left, Top
constexpr Range kSize{0, 32767};           // Width, Height
constexpr Range kTabOrder{-1, 32767};      // -1: not set
constexpr Range kFontHeight{-1000, 1000};  // pixels; negative for the character height
constexpr Range kPixelsPerInch{1, 2400};
constexpr Range kTextHeight{0, 1000};

// Reads the value of one property; every failure names the property.
class Reader {
public:
    Reader(LoadContext& ctx, std::string where) : ctx_(ctx), where_(std::move(where)) {}

    [[noreturn]] void Fail(const std::string& what) const { Raise("Error reading " + where_ + ": " + what); }

    int Int(const QJsonValue& v, Range range) const {
        const double d = v.toDouble(0.5);
        if (!v.isDouble() || d != std::floor(d)) Fail("an integer is expected");
        if (d < range.lo || d > range.hi)
            Fail("an integer from " + std::to_string(range.lo) + " to " + std::to_string(range.hi) +
                 " is expected, not " + QString::number(d, 'g', 17).toStdString());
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
    // Lists of definitions that the program leaves empty.
    void EmptyList(const QJsonValue& v) const {
        if (!v.isArray()) Fail("a list is expected");
        if (!v.toArray().isEmpty()) Fail("only an empty list is supported");
    }
    TFont Font(const QJsonValue& v) const {
        if (!v.isObject()) Fail("a font object is expected");
        TFont f;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const Reader sub(ctx_, where_ + "." + Str(it.key()));
            const std::string key = Str(it.key());
            if (key == "Name") f.Name = sub.String(*it);
            else if (key == "Height") f.Height = sub.Int(*it, kFontHeight);
            else if (key == "Color") f.Color = sub.String(*it);
            else if (key == "Charset") f.Charset = sub.String(*it);
            else if (key == "Style") {
                if (!it->isArray()) sub.Fail("a list of styles is expected");
                for (const QJsonValue& s : it->toArray()) f.Style.push_back(sub.String(s));
            } else {
                sub.Fail("property '" + key + "' does not exist");
            }
        }
        return f;
    }

    // A reference to another component of the window, resolved after all exist.
    template <class T>
    void Ref(const QJsonValue& v, const char* what, std::function<void(T*)> set) const {
        const std::string name = String(v);
        ctx_.links.push_back([reader = *this, name, what, set] {
            TComponent* c = reader.ctx_.form.FindComponent(name);
            if (!c) reader.Fail("component '" + name + "' not found");
            T* typed = dynamic_cast<T*>(c);
            if (!typed) reader.Fail("component '" + name + "' is not " + what);
            set(typed);
        });
    }
    // An event bound to a published handler of the window, by name.
    template <class E>
    void Event(const QJsonValue& v, std::function<void(E)> set) const {
        const std::string name = String(v);
        ctx_.links.push_back([reader = *this, name, set] {
            const TPublished::MethodEntry* m = reader.ctx_.published.FindMethod(name);
            if (!m) reader.Fail("handler '" + name + "' not found");
            const E* handler = std::any_cast<E>(&m->handler);
            if (!handler) reader.Fail("handler '" + name + "' does not fit this event");
            set(*handler);
        });
    }

    LoadContext& Context() const { return ctx_; }

private:
    LoadContext& ctx_;
    std::string where_;
};

using Setter = std::function<void(TComponent&, const QJsonValue&, const Reader&)>;

struct ClassInfo {
    std::function<TComponent*(TComponent* owner)> create;
    std::map<std::string, Setter, CaseLess> properties;
};

template <class C, class F>
Setter On(F f) {
    return [f](TComponent& c, const QJsonValue& v, const Reader& r) { f(static_cast<C&>(c), v, r); };
}

template <class C>
ClassInfo Make() {
    ClassInfo info;
    info.create = [](TComponent* owner) -> TComponent* { return new C(owner); };
    return info;
}

template <class C>
void AddControlProperties(ClassInfo& info) {
    info.properties["Left"] = On<C>([](C& c, const QJsonValue& v, const Reader& r) { c.SetLeft(r.Int(v, kPosition)); });
    info.properties["Top"] = On<C>([](C& c, const QJsonValue& v, const Reader& r) { c.SetTop(r.Int(v, kPosition)); });
    info.properties["Width"] = On<C>([](C& c, const QJsonValue& v, const Reader& r) { c.SetWidth(r.Int(v, kSize)); });
    info.properties["Height"] = On<C>([](C& c, const QJsonValue& v, const Reader& r) { c.SetHeight(r.Int(v, kSize)); });
    info.properties["TabOrder"] = On<C>([](C& c, const QJsonValue& v, const Reader& r) { c.SetTabOrder(r.Int(v, kTabOrder)); });
    info.properties["Hint"] = On<C>([](C& c, const QJsonValue& v, const Reader& r) { c.SetHint(r.String(v)); });
}

std::map<std::string, ClassInfo, CaseLess> BuildClasses() {
    std::map<std::string, ClassInfo, CaseLess> classes;

    ClassInfo edit = Make<TEdit>();
    AddControlProperties<TEdit>(edit);
    edit.properties["Text"] = On<TEdit>([](TEdit& c, const QJsonValue& v, const Reader& r) { c.SetText(r.String(v)); });
    classes["TEdit"] = std::move(edit);

    ClassInfo button = Make<TButton>();
    AddControlProperties<TButton>(button);
    button.properties["Caption"] =
        On<TButton>([](TButton& c, const QJsonValue& v, const Reader& r) { c.SetCaption(r.String(v)); });
    button.properties["OnClick"] = On<TButton>([](TButton& c, const QJsonValue& v, const Reader& r) {
        r.Event<TNotifyEvent>(v, [b = &c](TNotifyEvent e) { b->OnClick = std::move(e); });
    });
    classes["TButton"] = std::move(button);

    ClassInfo grid = Make<TDBGrid>();
    AddControlProperties<TDBGrid>(grid);
    grid.properties["DataSource"] = On<TDBGrid>([](TDBGrid& c, const QJsonValue& v, const Reader& r) {
        r.Ref<TDataSource>(v, "a data source", [g = &c](TDataSource* s) { g->SetDataSource(s); });
    });
    grid.properties["TitleFont"] = On<TDBGrid>([](TDBGrid& c, const QJsonValue& v, const Reader& r) {
        c.SetTitleFont(r.Font(v), r.Context().form.PixelsPerInch());
    });
    classes["TDBGrid"] = std::move(grid);

    ClassInfo navigator = Make<TDBNavigator>();
    AddControlProperties<TDBNavigator>(navigator);
    navigator.properties["DataSource"] = On<TDBNavigator>([](TDBNavigator& c, const QJsonValue& v, const Reader& r) {
        r.Ref<TDataSource>(v, "a data source", [n = &c](TDataSource* s) { n->SetDataSource(s); });
    });
    navigator.properties["ConfirmDelete"] = On<TDBNavigator>(
        [](TDBNavigator& c, const QJsonValue& v, const Reader& r) { c.SetConfirmDelete(r.Bool(v)); });
    classes["TDBNavigator"] = std::move(navigator);

    ClassInfo source = Make<TDataSource>();
    source.properties["DataSet"] = On<TDataSource>([](TDataSource& c, const QJsonValue& v, const Reader& r) {
        r.Ref<TDataSet>(v, "a dataset", [s = &c](TDataSet* ds) { s->SetDataSet(ds); });
    });
    classes["TDataSource"] = std::move(source);

    ClassInfo cds = Make<TClientDataSet>();
    for (const char* list : {"Aggregates", "FieldDefs", "IndexDefs", "Params"})
        cds.properties[list] = On<TClientDataSet>([](TClientDataSet&, const QJsonValue& v, const Reader& r) { r.EmptyList(v); });
    // Field definitions are always derived from the persistent fields here.
    cds.properties["StoreDefs"] = On<TClientDataSet>([](TClientDataSet&, const QJsonValue& v, const Reader& r) { r.Bool(v); });
    cds.properties["ProviderName"] = On<TClientDataSet>(
        [](TClientDataSet& c, const QJsonValue& v, const Reader& r) { c.SetProviderName(r.String(v)); });
    classes["TClientDataSet"] = std::move(cds);

    ClassInfo field = Make<TIntegerField>();
    field.properties["FieldName"] =
        On<TIntegerField>([](TIntegerField& c, const QJsonValue& v, const Reader& r) { c.SetFieldName(r.String(v)); });
    field.properties["Required"] =
        On<TIntegerField>([](TIntegerField& c, const QJsonValue& v, const Reader& r) { c.SetRequired(r.Bool(v)); });
    classes["TIntegerField"] = std::move(field);

    ClassInfo provider = Make<TDataSetProvider>();
    provider.properties["DataSet"] = On<TDataSetProvider>([](TDataSetProvider& c, const QJsonValue& v, const Reader& r) {
        r.Ref<TDataSet>(v, "a dataset", [p = &c](TDataSet* ds) { p->SetDataSet(ds); });
    });
    provider.properties["BeforeUpdateRecord"] =
        On<TDataSetProvider>([](TDataSetProvider& c, const QJsonValue& v, const Reader& r) {
            r.Event<TBeforeUpdateRecordEvent>(v, [p = &c](TBeforeUpdateRecordEvent e) { p->BeforeUpdateRecord = std::move(e); });
        });
    classes["TDataSetProvider"] = std::move(provider);

    return classes;
}

const std::map<std::string, ClassInfo, CaseLess>& Classes() {
    static const auto classes = BuildClasses();
    return classes;
}

// The window's own properties.
const std::map<std::string, Setter, CaseLess>& FormProperties() {
    static const std::map<std::string, Setter, CaseLess> props = {
        {"Left", On<TForm>([](TForm& f, const QJsonValue& v, const Reader& r) { f.SetBounds(r.Int(v, kPosition), f.Top(), f.Width(), f.Height()); })},
        {"Top", On<TForm>([](TForm& f, const QJsonValue& v, const Reader& r) { f.SetBounds(f.Left(), r.Int(v, kPosition), f.Width(), f.Height()); })},
        {"Width", On<TForm>([](TForm& f, const QJsonValue& v, const Reader& r) { f.SetBounds(f.Left(), f.Top(), r.Int(v, kSize), f.Height()); })},
        {"Height", On<TForm>([](TForm& f, const QJsonValue& v, const Reader& r) { f.SetBounds(f.Left(), f.Top(), f.Width(), r.Int(v, kSize)); })},
        {"Caption", On<TForm>([](TForm& f, const QJsonValue& v, const Reader& r) { f.SetCaption(r.String(v)); })},
        {"Color", On<TForm>([](TForm& f, const QJsonValue& v, const Reader& r) {
             try {
                 f.SetColor(r.String(v));
             } catch (const Exception& e) {
                 r.Fail(e.Message());
             }
         })},
        {"Font", On<TForm>([](TForm& f, const QJsonValue& v, const Reader& r) {
             const TFont font = r.Font(v);
             try {
                 f.SetFont(font);
             } catch (const Exception& e) {
                 r.Fail(e.Message());
             }
         })},
        {"PixelsPerInch", On<TForm>([](TForm& f, const QJsonValue& v, const Reader& r) {
             f.SetPixelsPerInch(r.Int(v, kPixelsPerInch));
         })},
        // Designer settings with no effect at run time here: the text height
        // the layout was made with, and OnCreate always running last.
        {"TextHeight", On<TForm>([](TForm&, const QJsonValue& v, const Reader& r) { r.Int(v, kTextHeight); })},
        {"OldCreateOrder", On<TForm>([](TForm&, const QJsonValue& v, const Reader& r) {
             if (r.Bool(v)) r.Fail("only false is supported");
         })},
        {"OnCreate", On<TForm>([](TForm& f, const QJsonValue& v, const Reader& r) {
             r.Event<TNotifyEvent>(v, [form = &f](TNotifyEvent e) { form->OnCreate = std::move(e); });
         })},
    };
    return props;
}

void CheckKeys(const QJsonObject& o, std::initializer_list<const char*> allowed, const std::string& where) {
    for (auto it = o.begin(); it != o.end(); ++it) {
        bool known = false;
        for (const char* a : allowed) known = known || it.key() == QLatin1String(a);
        if (!known) Raise("Error reading " + where + ": unknown entry '" + Str(it.key()) + "'");
    }
}

void ReadProperties(LoadContext& ctx, TComponent& c, const std::string& name, const QJsonValue& props,
                    const std::map<std::string, Setter, CaseLess>& setters, const std::string& className) {
    if (props.isUndefined()) return;
    if (!props.isObject()) Raise("Error reading " + name + ": properties must be an object");
    const QJsonObject o = props.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const std::string prop = Str(it.key());
        const Reader r(ctx, name + "." + prop);
        auto s = setters.find(prop);
        if (s == setters.end()) r.Fail("property '" + prop + "' does not exist in " + className);
        try {
            s->second(c, *it, r);
        } catch (const Exception& e) {
            // Setters of the platform's own classes raise plain messages; name the property.
            const std::string msg = e.Message();
            if (msg.rfind("Error reading ", 0) == 0) throw;
            r.Fail(msg);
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
        auto cls = Classes().find(className);
        if (cls == Classes().end()) Raise("Error reading " + name + ": class '" + className + "' not found");

        TComponent* c = cls->second.create(&ctx.form);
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
        if (auto* field = dynamic_cast<TField*>(c)) {
            auto* ds = dynamic_cast<TDataSet*>(container);
            if (!ds) Raise("Error reading " + name + ": a field must be inside a dataset");
            field->SetDataSet(ds);
        } else if (container != &ctx.form) {
            Raise("Error reading " + name + ": only fields can be inside " + container->Name());
        }
        ReadProperties(ctx, *c, name, o.value("properties"), cls->second.properties, className);
        ReadComponents(ctx, o.value("components"), c, name);
    }
}

}  // namespace

void LoadLayout(TForm& form, const QByteArray& json) {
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
        ReadProperties(ctx, form, name, root.value("properties"), FormProperties(), form.className_);
        ReadComponents(ctx, root.value("components"), &form, name);
        for (const auto& link : ctx.links) link();
        for (const TPublished::FieldEntry& f : ctx.published.Fields()) {
            TComponent* c = form.FindComponent(f.name);
            if (!c) Raise("Error reading " + name + ": component '" + f.name + "' of " + form.className_ + " not found");
            if (!f.assign(c)) Raise("Error reading " + name + ": component '" + f.name + "' has the wrong class");
        }
        for (int i = 0; i < form.ComponentCount(); ++i)
            if (auto* control = dynamic_cast<TControl*>(form.Components(i))) control->Loaded();
        form.ApplyTabOrder();
        form.Window()->setObjectName(QString::fromStdString(name));
    } catch (...) {
        for (const TPublished::FieldEntry& f : ctx.published.Fields()) f.assign(nullptr);
        form.OnCreate = nullptr;
        form.DestroyComponents();
        throw;
    }
}
