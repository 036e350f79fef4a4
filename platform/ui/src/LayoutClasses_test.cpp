// Every class that the ui and data layers register is found by a layout in
// a program that links the layers as any program does, and refers to none
// of those classes itself: nothing of a control's file needs to be linked
// in by anything else for a layout to make one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <cctype>
#include <string>
#include <typeinfo>

#include "rtl/Component.h"
#include "ui/Forms.h"
#include "ui/Layout.h"

namespace {

// The name of the dynamic type of `c`, as the compiler spells it ("7TDBGrid", "class TDBGrid").
bool IsOfClass(TComponent& c, const std::string& name) {
    const std::string type = typeid(c).name();
    return type.size() >= name.size() && type.compare(type.size() - name.size(), name.size(), name) == 0 &&
           (type.size() == name.size() ||
            !std::isalpha(static_cast<unsigned char>(type[type.size() - name.size() - 1])));
}

TEST(LayoutClasses, EveryRegisteredClassIsMadeByALayout) {
    // One component of each class a layout may make, each with a property
    // of its own and, for the controls, one of TControl's; the window with
    // TForm's and the record TFont.
    const QByteArray layout = R"({"class": "TTestForm", "name": "Form1",
        "properties": {"Caption": "All", "Font": {"Name": "Sans", "Height": -11}},
        "components": [
        {"class": "TClientDataSet", "name": "Table1", "properties": {"StoreDefs": true}, "components": [
            {"class": "TIntegerField", "name": "Table1Key", "properties": {"FieldName": "Key"}}]},
        {"class": "TDataSetProvider", "name": "Provider1", "properties": {"DataSet": "Table1"}},
        {"class": "TDataSource", "name": "Source1", "properties": {"DataSet": "Table1"}},
        {"class": "TEdit", "name": "Edit1", "properties": {"Text": "x", "Left": 1}},
        {"class": "TButton", "name": "Button1", "properties": {"Caption": "Go", "Left": 2}},
        {"class": "TDBGrid", "name": "DBGrid1", "properties": {"DataSource": "Source1", "Left": 3}},
        {"class": "TDBNavigator", "name": "DBNavigator1", "properties": {"DataSource": "Source1", "Left": 4}}
        ]})";
    TForm form(nullptr, "TTestForm");
    ASSERT_NO_THROW(LoadLayout(form, layout));
    EXPECT_EQ(form.Caption(), "All");
    const struct {
        const char* name;
        const char* cls;
    } made[] = {
        {"Table1", "TClientDataSet"},
        {"Table1Key", "TIntegerField"},
        {"Provider1", "TDataSetProvider"},
        {"Source1", "TDataSource"},
        {"Edit1", "TEdit"},
        {"Button1", "TButton"},
        {"DBGrid1", "TDBGrid"},
        {"DBNavigator1", "TDBNavigator"},
    };
    for (const auto& m : made) {
        TComponent* c = form.FindComponent(m.name);
        ASSERT_NE(c, nullptr) << m.name;
        EXPECT_TRUE(IsOfClass(*c, m.cls)) << m.name << " is a " << typeid(*c).name() << ", not a " << m.cls;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
