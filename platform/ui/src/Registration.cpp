// The ui layer's classes for stored layouts, each with the properties a
// layout may set and the setter each calls: the one place that lists them.
#include "ui/Registration.h"

#include <string>
#include <utility>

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
    TPropertyMap font{
        {"Name", FieldOf(TPropertyType::ptString)},
        {"Height", FieldOf(TPropertyType::ptInteger, -1000, 1000)},  // pixels; negative for the character height
        {"Color", FieldOf(TPropertyType::ptString)},
        {"Charset", FieldOf(TPropertyType::ptString)},
        {"Style", FieldOf(TPropertyType::ptStrings)},
    };
    RegisterRecord("TFont", std::move(font));

    // A window is made by the application, not by its layout: its own properties.
    TPropertyMap window{
        {"Left", IntegerOf<TForm>(kPositionMin, kPositionMax,
                                  [](TForm& f, int v) { f.SetBounds(v, f.Top(), f.Width(), f.Height()); })},
        {"Top", IntegerOf<TForm>(kPositionMin, kPositionMax,
                                 [](TForm& f, int v) { f.SetBounds(f.Left(), v, f.Width(), f.Height()); })},
        {"Width",
         IntegerOf<TForm>(0, kSizeMax, [](TForm& f, int v) { f.SetBounds(f.Left(), f.Top(), v, f.Height()); })},
        {"Height",
         IntegerOf<TForm>(0, kSizeMax, [](TForm& f, int v) { f.SetBounds(f.Left(), f.Top(), f.Width(), v); })},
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
    };
    RegisterBaseClass<TForm>("TForm", std::move(window));

    // The controls' common properties; each control has them too.
    TPropertyMap control{
        {"Left", IntegerOf<TControl>(kPositionMin, kPositionMax, [](TControl& x, int v) { x.SetLeft(v); })},
        {"Top", IntegerOf<TControl>(kPositionMin, kPositionMax, [](TControl& x, int v) { x.SetTop(v); })},
        {"Width", IntegerOf<TControl>(0, kSizeMax, [](TControl& x, int v) { x.SetWidth(v); })},
        {"Height", IntegerOf<TControl>(0, kSizeMax, [](TControl& x, int v) { x.SetHeight(v); })},
        {"TabOrder", IntegerOf<TControl>(-1, kSizeMax, [](TControl& x, int v) { x.SetTabOrder(v); })},  // -1: not set
        {"Hint", StringOf<TControl>([](TControl& x, const std::string& v) { x.SetHint(v); })},
    };
    RegisterBaseClass<TControl>("TControl", std::move(control));

    TPropertyMap edit{
        {"Text", StringOf<TEdit>([](TEdit& x, const std::string& v) { x.SetText(v); })},
    };
    RegisterClass<TEdit, TControl>("TEdit", std::move(edit));

    TPropertyMap button{
        {"Caption", StringOf<TButton>([](TButton& x, const std::string& v) { x.SetCaption(v); })},
        {"OnClick", EventOf(&TButton::OnClick)},
    };
    RegisterClass<TButton, TControl>("TButton", std::move(button));

    TPropertyMap grid{
        {"DataSource", ReferenceOf("a data source", &TDBGrid::SetDataSource)},
        // The title font's size follows the window's.
        {"TitleFont", RecordOf<TDBGrid>("TFont",
                                        [](TDBGrid& g, const TPropertyRecord& font) {
                                            const auto* form = dynamic_cast<const TForm*>(g.Owner());
                                            g.SetTitleFont(FontOf(font), form ? form->PixelsPerInch() : 96);
                                        })},
    };
    RegisterClass<TDBGrid, TControl>("TDBGrid", std::move(grid));

    TPropertyMap navigator{
        {"DataSource", ReferenceOf("a data source", &TDBNavigator::SetDataSource)},
        {"ConfirmDelete", BooleanOf<TDBNavigator>([](TDBNavigator& x, bool v) { x.SetConfirmDelete(v); })},
    };
    RegisterClass<TDBNavigator, TControl>("TDBNavigator", std::move(navigator));
}

}  // namespace

void RegisterUiClasses() {
    static const bool registered = (RegisterAll(), true);
    (void)registered;
}
