// TField: reads and writes through the dataset's current record.
#include "db/Field.h"

#include "DataSet_p.h"
#include "rtl/Exception.h"
#include "rtl/StrToInt.h"
#include "Messages.h"

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

TField::~TField() {
    if (dataSet_) db_p::DataSet::Detach(*dataSet_, this);
}

void TField::SetFieldName(const std::string& name) {
    if (dataSet_ && dataSet_->Active()) throw Exception(db_messages::kOpen);
    fieldName_ = name;
}

void TField::SetRequired(bool required) { required_ = required; }

void TField::SetDataSet(TDataSet* ds) {
    if (ds == dataSet_) return;
    if ((dataSet_ && dataSet_->Active()) || (ds && ds->Active()))
        throw Exception(db_messages::kOpen);
    if (dataSet_) db_p::DataSet::Detach(*dataSet_, this);
    if (ds) db_p::DataSet::Attach(*ds, this);
}

void TField::RaiseNoDataSet() const { throw Exception("Field " + QuotedText(fieldName_) + " has no dataset"); }

Variant TField::Value() const {
    CheckIndex();
    return db_p::DataSet::FieldValue(*dataSet_, index_);
}

void TField::SetValue(const Variant& value) {
    CheckIndex();
    if (value.IsPacket())
        throw Exception("Could not convert variant of type (Packet) into type (Integer)");
    db_p::DataSet::WriteField(*dataSet_, index_, value);
}

Variant TField::OldValue() const {
    CheckIndex();
    return db_p::DataSet::FieldOldValue(*dataSet_, index_);
}

std::optional<std::int32_t> TField::OldInteger() const {
    CheckIndex();
    return db_p::DataSet::FieldOldInteger(*dataSet_, index_);
}

Variant TField::NewValue() const {
    CheckIndex();
    return db_p::DataSet::FieldNewValue(*dataSet_, index_);
}

std::int32_t TField::AsInteger() const {
    CheckIndex();
    return db_p::DataSet::FieldInteger(*dataSet_, index_);
}

void TField::SetAsInteger(std::int32_t value) {
    CheckIndex();
    db_p::DataSet::WriteFieldInteger(*dataSet_, index_, value);
}

std::string TField::AsString() const { return Value().ToString(); }

void TField::CheckCanDestroy() const {
    if (dataSet_ && dataSet_->Active()) db_p::DataSet::AskCanChange(*dataSet_);
    TComponent::CheckCanDestroy();
}

void TField::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == dataSet_) dataSet_ = nullptr;
}

void TIntegerField::SetAsString(const std::string& text) {
    if (text.empty()) {
        SetValue(Variant());
        return;
    }
    const auto value = TryStrToInt(text);
    if (!value) throw Exception(QuotedText(text) + " is not a valid integer value");
    SetAsInteger(*value);
}
