// The layout loader over the platform's registered classes, with a window
// of the test's own (the program's layout is tested through its window in
// tests/): components made by class name with their properties, a field
// put inside its dataset, references linked by name; a bad layout names
// the component and the property, and leaves nothing behind.
#include <gtest/gtest.h>

#include <QByteArray>
#include <string>

#include "db/ClientDataSet.h"
#include "db/DataSource.h"
#include "TestTables.h"  // Raised
#include "rtl/Exception.h"
#include "ui/Forms.h"
#include "ui/Layout.h"
#include "ui/StdCtrls.h"

namespace {

// Wraps comma-separated component objects in a complete form document. The text is pasted in
// unparsed, so the caller writes the commas between the objects and none after the last.
QByteArray Layout(const std::string& components) {
    return QByteArray::fromStdString(R"({"class": "TTestForm", "name": "Form9", "properties": {"Caption": "Nine"},
        "components": [)" + components + "]}");
}

// Two sibling objects without a trailing comma, so a test adds another by appending text that
// starts with ", {". The field is nested in Table1's own components, while Source1 refers to
// Table1 by name.
const std::string kTable = R"({"class": "TClientDataSet", "name": "Table1", "components": [
        {"class": "TIntegerField", "name": "Table1Key", "properties": {"FieldName": "Key", "Required": true}}]},
    {"class": "TDataSource", "name": "Source1", "properties": {"DataSet": "Table1"}})";

TEST(Layout, MakesTheRegisteredClassesWithTheirProperties) {
    TForm form(nullptr, "TTestForm");
    LoadLayout(form, Layout(kTable + R"(, {"class": "TEdit", "name": "Edit1", "properties": {"Text": "abc", "Left": 8}})"));
    EXPECT_EQ(form.Name(), "Form9");
    // The cast gives null both for a missing name and for a component of another class, so the one
    // assertion below covers both.
    auto* edit = dynamic_cast<TEdit*>(form.FindComponent("Edit1"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Text(), "abc");
    EXPECT_EQ(edit->Left(), 8);
    auto* table = dynamic_cast<TClientDataSet*>(form.FindComponent("Table1"));
    ASSERT_NE(table, nullptr);
    // Fatal, because the next line reads Fields[0].
    ASSERT_EQ(table->Fields.Count(), 1) << "the field went inside its dataset";
    EXPECT_TRUE(table->Fields[0]->Required());
    auto* source = dynamic_cast<TDataSource*>(form.FindComponent("Source1"));
    ASSERT_NE(source, nullptr);
    // Compares pointers: the name "Table1" must have become the very component found above, not
    // another dataset.
    EXPECT_EQ(source->DataSet(), table);
}

TEST(Layout, ABadLayoutNamesWhatIsWrongAndLeavesNothing) {
    struct Case {
        const char* what;
        std::string components;
        const char* message;
    };
    // The expected path goes as deep as the fault: Key1 for a component refused as a whole,
    // Edit1.Left for a property, Grid1.TitleFont.Size for an entry within one. The font and
    // reference cases put valid components ahead of the bad one, so the count of zero below covers
    // those too.
    const Case cases[] = {
        {"unknown property", R"({"class": "TEdit", "name": "Edit1", "properties": {"Colour": 1}})",
         "Error reading Edit1.Colour: property 'Colour' does not exist in TEdit"},
        {"a value the type refuses", R"({"class": "TEdit", "name": "Edit1", "properties": {"Left": true}})",
         "Error reading Edit1.Left: an integer is expected"},
        {"a font entry that does not exist", R"({"class": "TEdit", "name": "Edit1"}, {"class": "TDBGrid", "name": "Grid1",
            "properties": {"TitleFont": {"Size": 3}}})",
         "Error reading Grid1.TitleFont.Size: property 'Size' does not exist"},
        {"a reference of the wrong class", kTable + R"(, {"class": "TDBNavigator", "name": "Nav1",
            "properties": {"DataSource": "Table1"}})",
         "Error reading Nav1.DataSource: component 'Table1' is not a data source"},
        {"a field outside a dataset", R"({"class": "TIntegerField", "name": "Key1"})",
         "Error reading Key1: a field must be inside a dataset"},
        {"a record used as a class", R"({"class": "TFont", "name": "Font1"})", "Error reading Font1: class 'TFont' not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new form for each case, so that no case's count includes another's components.
        TForm form(nullptr, "TTestForm");
        // Stays in place if the load succeeds, so a layout wrongly accepted fails the comparison
        // below.
        std::string message = "no exception";
        try {
            LoadLayout(form, Layout(c.components));
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(form.ComponentCount(), 0);
    }
}

// A window of the test's own with published fields.
class TFieldsForm : public TForm {
public:
    TFieldsForm() : TForm(nullptr, "TTestForm") {}
    TComponentRef<TClientDataSet> Table1;
    TComponentRef<TDataSource> Source1;
    TComponentRef<TEdit> Edit1;

protected:
    void Publish(TPublished& published) override {
        published.Field("Table1", Table1);
        published.Field("Source1", Source1);
        published.Field("Edit1", Edit1);
    }
};

// A published field follows its component: filled by the load, emptied as
// the component is freed, and a use of an empty one raises, naming it.
TEST(Layout, APublishedFieldLetsGoOfItsComponentAndAUseOfItThenRaises) {
    TFieldsForm form;
    EXPECT_EQ(Raised([&] { form.Edit1->Text(); }), "A component field was used before its window's layout was loaded");
    LoadLayout(form, Layout(kTable + R"(, {"class": "TEdit", "name": "Edit1", "properties": {"Text": "abc"}})"));
    ASSERT_EQ(form.Table1, form.FindComponent("Table1"));
    EXPECT_EQ(form.Edit1->Text(), "abc");
    TEdit* edit = form.Edit1;
    delete edit;
    EXPECT_EQ(form.Edit1, nullptr);
    EXPECT_EQ(Raised([&] { form.Edit1->Text(); }), "Component 'Edit1' no longer exists");
    EXPECT_EQ(Raised([&] { (void)*form.Edit1; }), "Component 'Edit1' no longer exists");
    EXPECT_EQ(form.Source1->DataSet(), form.Table1) << "the others stay";
    delete static_cast<TClientDataSet*>(form.Table1);
    EXPECT_EQ(form.Table1, nullptr);
    EXPECT_EQ(form.Source1->DataSet(), nullptr);
}

}  // namespace
