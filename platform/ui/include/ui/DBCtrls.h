// TDBNavigator: the ten record buttons over a TDataSource (first, prior,
// next, last, insert, delete, edit, post, cancel, refresh). Their enabled
// states follow the dataset's state and position; delete asks "Delete
// record?" first; refresh goes through the dataset, which refuses while
// changes are pending.
#pragma once

#include <memory>

#include "db/DataSource.h"
#include "ui/Controls.h"

class QAbstractButton;

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
constexpr int NavigateBtnCount = 10;

class TDBNavigator : public TControl {
public:
    explicit TDBNavigator(TComponent* AOwner);
    ~TDBNavigator() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);

    // Ask before deleting (true by default).
    bool ConfirmDelete() const { return confirmDelete_; }
    void SetConfirmDelete(bool ask) { confirmDelete_ = ask; }

    QAbstractButton* Button(TNavigateBtn button) const;
    // What a click on that button does; raises what the dataset raises.
    void BtnClick(TNavigateBtn button);

    void Loaded() override;

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
    bool confirmDelete_ = true;
};
