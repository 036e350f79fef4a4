// Loading of stored layouts: the real layout of TForm1 with one thing
// broken at a time is rejected with a message naming what is wrong, and
// leaves the window without components; unbroken, it builds the window.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Driver.h"
#include "ui/Layout.h"

namespace {

// Each helper parses the stored layout afresh, changes one thing in it and returns the altered
// copy, which Json turns back into bytes. LoadError feeds those bytes to LoadLayout on a form of
// its own and returns the exception's message, so the table of broken layouts comes down to
// comparing strings. The other two tests bypass these helpers: one loads the resource unaltered
// and checks the links between components, the other sends a class without a layout through
// Application->CreateForm. Components are picked by their position in the "components" array, so
// reordering the layout changes which one a case breaks.
QJsonObject RealLayout() { return QJsonDocument::fromJson(TForm::LayoutResource("TForm1")).object(); }

// Replaces one property of the component at `index` (-1: the window itself).
QJsonObject WithProperty(int index, const QString& prop, const QJsonValue& value) {
    QJsonObject root = RealLayout();
    if (index < 0) {
        QJsonObject props = root["properties"].toObject();
        // Assigning through operator[] adds the property if it is absent, which is how the
        // "unknown property" cases get a name the layout never had.
        props[prop] = value;
        root["properties"] = props;
        return root;
    }
    // toArray() and toObject() return copies, so the change must be stored back level by level:
    // props into c, c into list, list into root. With one step left out the layout would come back
    // unchanged and the case would load.
    QJsonArray list = root["components"].toArray();
    QJsonObject c = list[index].toObject();
    QJsonObject props = c["properties"].toObject();
    props[prop] = value;
    c["properties"] = props;
    list[index] = c;
    root["components"] = list;
    return root;
}

// Replaces the Height of a font property (Font of the window, TitleFont of a grid).
QJsonObject WithFontHeight(int index, const QString& prop, double height) {
    const QJsonObject root = RealLayout();
    // Starts from the stored font so that its other entries stay as they are and only Height can
    // be refused. The height is a double because one case passes 4294967296, which no 32-bit int
    // holds.
    QJsonObject font = (index < 0 ? root : root["components"].toArray()[index].toObject())["properties"]
                           .toObject()[prop]
                           .toObject();
    font["Height"] = height;
    return WithProperty(index, prop, font);
}

// The component keeps its name, which the expected message needs to say where the class was wrong.
// Given the class it already has, as in the "layout of another class" case, this returns the
// layout in effect unchanged.
QJsonObject WithClass(int index, const QString& cls) {
    QJsonObject root = RealLayout();
    QJsonArray list = root["components"].toArray();
    QJsonObject c = list[index].toObject();
    c["class"] = cls;
    list[index] = c;
    root["components"] = list;
    return root;
}

QJsonObject WithoutComponent(int index) {
    QJsonObject root = RealLayout();
    QJsonArray list = root["components"].toArray();
    // Later components move down by one, so the index list above the tests no longer holds for the
    // result.
    list.removeAt(index);
    root["components"] = list;
    return root;
}

// The form is made directly, not by CreateForm, so what LoadLayout throws arrives here instead of
// going to Application->OnException.
std::string LoadError(const QByteArray& json) {
    TForm1 form(nullptr);
    try {
        LoadLayout(form, json);
    } catch (const Exception& e) {
        // These checks need the form still alive after the throw. They are EXPECT and not ASSERT
        // because ASSERT returns without a value, which a function returning a string cannot do.
        EXPECT_EQ(form.ComponentCount(), 0) << "a rejected layout leaves nothing behind";
        EXPECT_EQ(form.DBGrid1, nullptr);
        EXPECT_FALSE(form.OnCreate);
        return e.Message();
    }
    // No expected message begins like this, so a broken layout that loads fails its case.
    return "(loaded)";
}

// Control characters are written as JSON escapes, so the NUL, escape and newline in the
// hidden-character cases survive the way through the bytes.
QByteArray Json(const QJsonObject& o) { return QJsonDocument(o).toJson(); }

}  // namespace

// Component indexes in the layout: 0 DBGrid1, 1 DBNavigator1, 2 Edit1,
// 3 Button1, 4 DBGrid2, 5 Button2, 6 DataSource1, 7 ClientDataSet1,
// 8 DataSetProvider1, 9 ClientDataSet2, 10 ClientDataSet3, 11 DataSource2.
TEST(Layout, BrokenLayoutsAreRejectedNamingWhatIsWrong) {
    struct Case {
        const char* what;
        QByteArray json;
        // Only the start of the message: the "not JSON" case ends at the colon, and the parser's
        // own words after it are left unchecked.
        const char* message;
    };
    // Most range cases sit one step outside a limit, such as 1001 for a maximum of 1000.
    // 4294967296 is 2 to the 32nd: cut to 32 bits it would become 0 and pass as a valid height, so
    // the message must show the whole number.
    const Case cases[] = {
        {"unknown class", Json(WithClass(0, "TDBGird")), "Error reading DBGrid1: class 'TDBGird' not found"},
        {"unknown property", Json(WithProperty(2, "PasswordChar", "*")),
         "Error reading Edit1.PasswordChar: property 'PasswordChar' does not exist in TEdit"},
        {"unknown window property", Json(WithProperty(-1, "BorderStyle", "bsDialog")),
         "Error reading Form1.BorderStyle: property 'BorderStyle' does not exist in TForm1"},
        {"unknown component", Json(WithProperty(6, "DataSet", "ClientDataSet9")),
         "Error reading DataSource1.DataSet: component 'ClientDataSet9' not found"},
        {"component of the wrong kind", Json(WithProperty(0, "DataSource", "Edit1")),
         "Error reading DBGrid1.DataSource: component 'Edit1' is not a data source"},
        {"unknown handler", Json(WithProperty(3, "OnClick", "Button1Clik")),
         "Error reading Button1.OnClick: handler 'Button1Clik' not found"},
        {"handler of another event type", Json(WithProperty(3, "OnClick", "DataSetProvider1BeforeUpdateRecord")),
         "Error reading Button1.OnClick: handler 'DataSetProvider1BeforeUpdateRecord' does not fit this event"},
        {"value of the wrong type", Json(WithProperty(3, "Left", "left")), "Error reading Button1.Left: an integer is expected"},
        // Numbers outside what a window can use, at and past the 32-bit limits.
        {"font height at the lowest int", Json(WithFontHeight(-1, "Font", -2147483648.0)),
         "Error reading Form1.Font.Height: an integer from -1000 to 1000 is expected, not -2147483648"},
        {"title font height too large", Json(WithFontHeight(0, "TitleFont", 1001)),
         "Error reading DBGrid1.TitleFont.Height: an integer from -1000 to 1000 is expected, not 1001"},
        {"font height past 32 bits", Json(WithFontHeight(-1, "Font", 4294967296.0)),
         "Error reading Form1.Font.Height: an integer from -1000 to 1000 is expected, not 4294967296"},
        {"window left at the highest int", Json(WithProperty(-1, "Left", 2147483647)),
         "Error reading Form1.Left: an integer from -32768 to 32767 is expected, not 2147483647"},
        {"window width negative", Json(WithProperty(-1, "Width", -1)),
         "Error reading Form1.Width: an integer from 0 to 32767 is expected, not -1"},
        {"control top too low", Json(WithProperty(2, "Top", -32769)),
         "Error reading Edit1.Top: an integer from -32768 to 32767 is expected, not -32769"},
        {"control height too large", Json(WithProperty(0, "Height", 32768)),
         "Error reading DBGrid1.Height: an integer from 0 to 32767 is expected, not 32768"},
        {"tab order below -1", Json(WithProperty(3, "TabOrder", -2)),
         "Error reading Button1.TabOrder: an integer from -1 to 32767 is expected, not -2"},
        {"pixels per inch zero", Json(WithProperty(-1, "PixelsPerInch", 0)),
         "Error reading Form1.PixelsPerInch: an integer from 1 to 2400 is expected, not 0"},
        {"text height negative", Json(WithProperty(-1, "TextHeight", -13)),
         "Error reading Form1.TextHeight: an integer from 0 to 1000 is expected, not -13"},
        {"unknown colour", Json(WithProperty(-1, "Color", "clPlaid")), "Error reading Form1.Color: Unknown colour 'clPlaid'"},
        // Names from the file are shown whole, hidden characters made visible.
        {"class name with a NUL", Json(WithClass(0, QString("TDB") + QChar(0) + "Grid")),
         "Error reading DBGrid1: class 'TDB<U+0000>Grid' not found"},
        {"property name with an escape", Json(WithProperty(2, QString("Te") + QChar(0x1b) + "xt", "x")),
         "Error reading Edit1.Te<U+001B>xt: property 'Te<U+001B>xt' does not exist in TEdit"},
        {"colour with a newline", Json(WithProperty(-1, "Color", "clBtn\nFace")),
         "Error reading Form1.Color: Unknown colour 'clBtn<U+000A>Face'"},
        {"published field missing from the layout", Json(WithoutComponent(5)),
         "Error reading Form1: component 'Button2' of TForm1 not found"},
        {"layout of another class", Json(WithClass(0, "TDBGrid")).replace("\"TForm1\"", "\"TForm2\""),
         "The layout is for class 'TForm2', not for 'TForm1'"},
        {"not JSON", QByteArray("{\"class\": \"TForm1\", "), "The layout of TForm1 is not valid JSON: "},
    };
    for (const Case& c : cases) {
        const std::string got = LoadError(c.json);
        // substr stops at the end of a shorter string, so a short result like "(loaded)" compares
        // as unequal and does not throw.
        EXPECT_EQ(got.substr(0, std::string(c.message).size()), c.message) << c.what << ": " << got;
    }
}

TEST(Layout, RealLayoutBuildsEveryComponentAndLinksThem) {
    TForm1 form(nullptr);
    LoadLayout(form, TForm::LayoutResource("TForm1"));
    std::string names;
    // The form has 13 components for the layout's 12 indexes: ClientDataSet1Key, a field, follows
    // its dataset. From there on Components(i) is one ahead, DataSetProvider1 being 8 in the
    // layout but 9 here.
    for (int i = 0; i < form.ComponentCount(); ++i) names += (i ? " " : "") + form.Components(i)->Name();
    EXPECT_EQ(names,
              "DBGrid1 DBNavigator1 Edit1 Button1 DBGrid2 Button2 DataSource1 ClientDataSet1 ClientDataSet1Key "
              "DataSetProvider1 ClientDataSet2 ClientDataSet3 DataSource2");
    EXPECT_EQ(form.DataSource1->DataSet(), form.ClientDataSet2);
    EXPECT_EQ(form.DataSource2->DataSet(), form.ClientDataSet3);
    EXPECT_EQ(form.DBGrid1->DataSource(), form.DataSource1);
    EXPECT_EQ(form.DBNavigator1->DataSource(), form.DataSource1);
    EXPECT_EQ(form.DBGrid2->DataSource(), form.DataSource2);
    EXPECT_EQ(form.DataSetProvider1->DataSet(), form.ClientDataSet1);
    EXPECT_EQ(form.ClientDataSet1Key->DataSet(), form.ClientDataSet1);
    EXPECT_EQ(form.ClientDataSet1Key->FieldName(), "Key");
    EXPECT_TRUE(form.ClientDataSet1Key->Required());
    // This link is held as a name, not a pointer, so it is compared as text.
    EXPECT_EQ(form.ClientDataSet2->ProviderName(), "DataSetProvider1");
    EXPECT_EQ(form.Edit1->Text(), "Edit1") << "the stored text, until FormCreate clears it";
    // Loading only connects the handler. CreateForm is what runs it, and this test does not go
    // through CreateForm.
    EXPECT_TRUE(form.OnCreate);
    EXPECT_TRUE(form.Button1->OnClick);
    EXPECT_TRUE(form.DataSetProvider1->BeforeUpdateRecord);
    EXPECT_FALSE(form.ClientDataSet1->Active() || form.ClientDataSet2->Active() || form.ClientDataSet3->Active())
        << "no table is open once the layout is loaded";
}

// A layout that CreateForm cannot load is shown as an error and leaves no window.
TEST(Layout, CreateFormReportsALayoutItCannotLoad) {
    struct TForm9 : TForm {
        explicit TForm9(TComponent* owner) : TForm(owner, "TForm9") {}
    };
    std::vector<std::string> shown;
    // The handler holds a reference to the local `shown`, while Application outlives this test. It
    // must be taken off before `shown` goes out of scope, or a later error would write to a dead
    // vector.
    Application->OnException = [&](TObject*, const Exception& e) { shown.push_back(e.Message()); };
    TForm9* form = nullptr;
    Application->CreateForm(form);
    Application->OnException = nullptr;
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"No stored layout for class TForm9"});
    // The failed form must not stay behind as a component owned by Application either.
    EXPECT_EQ(Application->ComponentCount(), 0);
}
