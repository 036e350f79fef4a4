// The ui layer's classes for stored layouts, each with the properties a
// layout may set and the setter each calls: the one place that lists them.
#include "ui/Registration.h"

#include <string>

#include "rtl/Classes.h"
#include "rtl/Exception.h"
#include "ui/Controls.h"
#include "ui/DBCtrls.h"
#include "ui/DBGrids.h"
#include "ui/Forms.h"
#include "ui/StdCtrls.h"

namespace {

using namespace layout_limits;

void RegisterAll() {
    RegisterRecord("TFont", {
        {"Name", FieldOf(TPropertyType::ptString)},
        {"Height", FieldOf(TPropertyType::ptInteger, -1000, 1000)},  // pixels; negative for the character height
        {"Color", FieldOf(TPropertyType::ptString)},
        {"Charset", FieldOf(TPropertyType::ptString)},
        {"Style", FieldOf(TPropertyType::ptStrings)},
    });

    // A window is made by the application, not by its layout: its own properties.
    RegisterBaseClass<TForm>("TForm", {
        {"Left", IntegerOf<TForm>(kPositionMin, kPositionMax, [](TForm& f, int v) { f.SetBounds(v, f.Top(), f.Width(), f.Height()); })},
        {"Top", IntegerOf<TForm>(kPositionMin, kPositionMax, [](TForm& f, int v) { f.SetBounds(f.Left(), v, f.Width(), f.Height()); })},
        {"Width", IntegerOf<TForm>(0, kSizeMax, [](TForm& f, int v) { f.SetBounds(f.Left(), f.Top(), v, f.Height()); })},
        {"Height", IntegerOf<TForm>(0, kSizeMax, [](TForm& f, int v) { f.SetBounds(f.Left(), f.Top(), f.Width(), v); })},
        {"Caption", StringOf<TForm>([](TForm& f, const std::string& v) { f.SetCaption(v); })},
        {"Color", StringOf<TForm>([](TForm& f, const std::string& v) { f.SetColor(v); })},
        {"Font", RecordOf<TForm>("TFont", [](TForm& f, const TPropertyRecord& font) { f.SetFont(FontOf(font)); })},
        {"PixelsPerInch", IntegerOf<TForm>(1, 2400, [](TForm& f, int v) { f.SetPixelsPerInch(v); })},
        // Designer settings with no effect at run time here: the text height
        // the layout was made with, and OnCreate always running last.
        {"TextHeight", IntegerOf<TForm>(0, 1000, [](TForm&, int) {})},
        {"OldCreateOrder", BooleanOf<TForm>([](TForm&, bool v) {
             if (v) throw Exception("only false is supported");
         })},
        {"OnCreate", EventOf(&TForm::OnCreate)},
    });

    // The controls' common properties; each control has them too.
    RegisterBaseClass<TControl>("TControl", {
        {"Left", IntegerOf<TControl>(kPositionMin, kPositionMax, [](TControl& x, int v) { x.SetLeft(v); })},
        {"Top", IntegerOf<TControl>(kPositionMin, kPositionMax, [](TControl& x, int v) { x.SetTop(v); })},
        {"Width", IntegerOf<TControl>(0, kSizeMax, [](TControl& x, int v) { x.SetWidth(v); })},
        {"Height", IntegerOf<TControl>(0, kSizeMax, [](TControl& x, int v) { x.SetHeight(v); })},
        {"TabOrder", IntegerOf<TControl>(-1, kSizeMax, [](TControl& x, int v) { x.SetTabOrder(v); })},  // -1: not set
        {"Hint", StringOf<TControl>([](TControl& x, const std::string& v) { x.SetHint(v); })},
    });

    RegisterClass<TEdit, TControl>("TEdit", {
        {"Text", StringOf<TEdit>([](TEdit& x, const std::string& v) { x.SetText(v); })},
    });

    RegisterClass<TButton, TControl>("TButton", {
        {"Caption", StringOf<TButton>([](TButton& x, const std::string& v) { x.SetCaption(v); })},
        {"OnClick", EventOf(&TButton::OnClick)},
    });

    RegisterClass<TDBGrid, TControl>("TDBGrid", {
        {"DataSource", ReferenceOf("a data source", &TDBGrid::SetDataSource)},
        {"TitleFont", RecordOf<TDBGrid>("TFont", [](TDBGrid& g, const TPropertyRecord& font) {
             const auto* form = dynamic_cast<const TForm*>(g.Owner());  // the font's size follows the window's
             g.SetTitleFont(FontOf(font), form ? form->PixelsPerInch() : 96);
         })},
    });

    RegisterClass<TDBNavigator, TControl>("TDBNavigator", {
        {"DataSource", ReferenceOf("a data source", &TDBNavigator::SetDataSource)},
        {"ConfirmDelete", BooleanOf<TDBNavigator>([](TDBNavigator& x, bool v) { x.SetConfirmDelete(v); })},
    });
}

}  // namespace

void RegisterUiClasses() {
    static const bool registered = (RegisterAll(), true);
    (void)registered;
}
