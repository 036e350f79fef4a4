// TField and TIntegerField: one column of a dataset, read and written
// through the dataset's current record.
//
// A field is persistent (a component of a window, attached to its dataset
// by SetDataSet) or dynamic (made by the dataset from its table's columns
// when it opens, owned by the dataset and destroyed when it closes).
// Reads and writes go to the dataset's current record: to the row being
// edited or inserted in edit and insert state, else to the stored row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "rtl/Component.h"
#include "rtl/Variant.h"

class TDataSet;

class TField : public TComponent {
public:
    explicit TField(TComponent* AOwner);
    ~TField() override;

    const std::string& FieldName() const { return fieldName_; }
    // Raises Exception while the dataset is open.
    void SetFieldName(const std::string& name);
    bool Required() const { return required_; }
    void SetRequired(bool required);

    TDataSet* DataSet() const { return dataSet_; }
    // Attaches the field to `ds` (null detaches). Raises Exception while
    // either dataset is open.
    void SetDataSet(TDataSet* ds);
    // Position among the dataset's fields, or -1.
    int Index() const { return dataSet_ ? index_ : -1; }

    // The current record's value; Null for a null field.
    // Raises "Cannot perform this operation on a closed dataset" when closed.
    Variant Value() const;
    // Writes the current record. Raises Exception outside edit or insert
    // state, or when the value does not fit the field; the record is then unchanged.
    void SetValue(const Variant& value);
    // The value before the change: on a delta, the row before the pending
    // change (Null for an insertion); on a client dataset, the row as last
    // fetched or applied.
    Variant OldValue() const;
    // OldValue as an integer, nullopt for null, with no Variant made: what
    // a hook that decides every change of a long apply reads.
    std::optional<std::int32_t> OldInteger() const;
    // The value after the change: on a delta, the pending new value (Null
    // for a deletion); elsewhere, the current value.
    Variant NewValue() const;
    bool IsNull() const { return Value().IsNull(); }
    void Clear() { SetValue(Variant()); }

    std::int32_t AsInteger() const;  // 0 for null
    void SetAsInteger(std::int32_t value);
    std::string AsString() const;    // "" for null
    // Empty text stores null; otherwise the text must suit the field type.
    virtual void SetAsString(const std::string& text) = 0;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // A field of an open dataset that refuses changes (applying its updates) stays.
    void CheckCanDestroy() const override;

private:
    friend class TDataSet;         // keeps the two below; defines AsInteger and SetAsInteger by its record
    TDataSet* dataSet_ = nullptr;  // not owned
    int index_ = -1;               // position in dataSet_'s Fields

    // Inline: every read and write of a value asks it.
    void CheckIndex() const {
        if (!dataSet_) RaiseNoDataSet();
    }
    [[noreturn]] void RaiseNoDataSet() const;

    std::string fieldName_;
    bool required_ = false;
};

class TIntegerField : public TField {
public:
    explicit TIntegerField(TComponent* AOwner) : TField(AOwner) {}
    // Raises "'TEXT' is not a valid integer value" for text that is not a
    // 32-bit integer.
    void SetAsString(const std::string& text) override;
};
