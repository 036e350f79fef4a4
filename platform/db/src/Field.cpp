// TField: reads and writes through the dataset's current record.
#include "db/Field.h"

#include "db/DataSet.h"
#include "rtl/Exception.h"
#include "rtl/StrToInt.h"
#include "Messages.h"

// Reads and writes one field of a dataset's current record by passing index_ to the dataset; the
// field keeps no copy of the value. The value accessors call CheckIndex first, and the name and
// the dataset can change only while the datasets involved are closed.
TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

TField::~TField() {
    if (dataSet_) dataSet_->DetachField(this);
}

void TField::SetFieldName(const std::string& name) {
    if (dataSet_ && dataSet_->Active()) throw Exception(db_messages::kOpen);
    fieldName_ = name;
}

void TField::SetRequired(bool required) { required_ = required; }

// Both the old and the new dataset must be closed, and the check comes before the detach, so a
// refusal leaves the old link intact.
void TField::SetDataSet(TDataSet* ds) {
    if (ds == dataSet_) return;
    if ((dataSet_ && dataSet_->Active()) || (ds && ds->Active()))
        throw Exception(db_messages::kOpen);
    if (dataSet_) dataSet_->DetachField(this);
    if (ds) ds->AttachField(this);
}

void TField::RaiseNoDataSet() const { throw Exception("Field " + QuotedText(fieldName_) + " has no dataset"); }

Variant TField::Value() const {
    CheckIndex();
    return dataSet_->GetFieldValue(index_);
}

void TField::SetValue(const Variant& value) {
    CheckIndex();
    if (value.IsPacket())
        throw Exception("Could not convert variant of type (Packet) into type (Integer)");
    dataSet_->SetFieldValue(index_, value);
}

Variant TField::OldValue() const {
    CheckIndex();
    return dataSet_->GetFieldOldValue(index_);
}

std::optional<std::int32_t> TField::OldInteger() const {
    CheckIndex();
    return dataSet_->GetFieldOldInteger(index_);
}

Variant TField::NewValue() const {
    CheckIndex();
    return dataSet_->GetFieldNewValue(index_);
}

// AsInteger and SetAsInteger: in DataSet.cpp, inline there as far as the record.

std::string TField::AsString() const { return Value().ToString(); }

void TField::CheckCanDestroy() const {
    if (dataSet_ && dataSet_->Active()) dataSet_->CheckCanChange();
    TComponent::CheckCanDestroy();
}

void TField::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // Forgets a dataset that is being removed, so that the destructor does not call DetachField
    // through a dangling pointer.
    if (Operation == TOperation::opRemove && AComponent == dataSet_) dataSet_ = nullptr;
}

// Empty text stores an empty Variant, not 0; text that TryStrToInt rejects throws before anything
// is written, so the old value stays.
void TIntegerField::SetAsString(const std::string& text) {
    if (text.empty()) {
        SetValue(Variant());
        return;
    }
    const auto value = TryStrToInt(text);
    if (!value) throw Exception(QuotedText(text) + " is not a valid integer value");
    SetAsInteger(*value);
}
