// The data layer's classes for stored layouts, each with the properties a
// layout may set and the setter each calls: the one place that lists them.
#include "db/Registration.h"

#include <string>
#include <utility>

#include "db/ClientDataSet.h"
#include "db/DataSetProvider.h"
#include "db/DataSource.h"
#include "db/Field.h"
#include "rtl/Classes.h"
#include "rtl/Exception.h"

namespace {

// Stored inside its dataset: a persistent field of it.
void NestField(TComponent& field, TComponent& container) {
    auto* ds = dynamic_cast<TDataSet*>(&container);
    if (!ds) throw Exception("a field must be inside a dataset");
    static_cast<TField&>(field).SetDataSet(ds);
}

void RegisterAll() {
    TPropertyMap integerField{
        {"FieldName", StringOf<TIntegerField>([](TIntegerField& f, const std::string& v) { f.SetFieldName(v); })},
        {"Required", BooleanOf<TIntegerField>([](TIntegerField& f, bool v) { f.SetRequired(v); })},
    };
    RegisterClass<TIntegerField>("TIntegerField", std::move(integerField), NestField);

    // Lists of definitions that the program leaves empty.
    const TPropertyInfo emptyList =
        PropertyOf<TClientDataSet>(TPropertyType::ptEmptyList, [](TClientDataSet&, const TPropertyValue&) {});
    TPropertyMap clientDataSet{
        {"Aggregates", emptyList},
        {"FieldDefs", emptyList},
        {"IndexDefs", emptyList},
        {"Params", emptyList},
        // Field definitions are always derived from the persistent fields here.
        {"StoreDefs", BooleanOf<TClientDataSet>([](TClientDataSet&, bool) {})},
        {"ProviderName",
         StringOf<TClientDataSet>([](TClientDataSet& d, const std::string& v) { d.SetProviderName(v); })},
    };
    RegisterClass<TClientDataSet>("TClientDataSet", std::move(clientDataSet));

    TPropertyMap provider{
        {"DataSet", ReferenceOf("a dataset", &TDataSetProvider::SetDataSet)},
        {"BeforeUpdateRecord", EventOf(&TDataSetProvider::BeforeUpdateRecord)},
    };
    RegisterClass<TDataSetProvider>("TDataSetProvider", std::move(provider));

    TPropertyMap dataSource{
        {"DataSet", ReferenceOf("a dataset", &TDataSource::SetDataSet)},
    };
    RegisterClass<TDataSource>("TDataSource", std::move(dataSource));
}

}  // namespace

void RegisterDbClasses() {
    static const bool registered = (RegisterAll(), true);
    (void)registered;
}
