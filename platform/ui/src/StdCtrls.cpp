// TEdit on QLineEdit, TButton on QPushButton.
#include "ui/StdCtrls.h"

#include <QLineEdit>
#include <QPushButton>

#include "ui/Dispatch.h"

TEdit::TEdit(TComponent* AOwner) : TControl(AOwner) { SetWidget(std::make_unique<QLineEdit>()); }

QLineEdit* TEdit::LineEdit() const { return static_cast<QLineEdit*>(Widget()); }

std::string TEdit::Text() const { return LineEdit()->text().toStdString(); }

void TEdit::SetText(const std::string& text) { LineEdit()->setText(QString::fromStdString(text)); }

void TEdit::Clear() { LineEdit()->clear(); }

TButton::TButton(TComponent* AOwner) : TControl(AOwner) {
    auto button = std::make_unique<QPushButton>();
    // The click is the dispatch boundary: nothing the handler raises may
    // reach Qt's event loop.
    QObject::connect(button.get(), &QPushButton::clicked, [this] { Dispatch(this, [this] { Click(); }); });
    SetWidget(std::move(button));
}

QPushButton* TButton::PushButton() const { return static_cast<QPushButton*>(Widget()); }

std::string TButton::Caption() const { return PushButton()->text().toStdString(); }

void TButton::SetCaption(const std::string& caption) { PushButton()->setText(QString::fromStdString(caption)); }

void TButton::Click() {
    if (OnClick) OnClick(this);
}

void TButton::Loaded() {
    PushButton()->setObjectName(QString::fromStdString(Name()));
    PushButton()->setAccessibleName(PushButton()->text());
    // Only a hint describes it: its name is no description, and the caption already names it.
    PushButton()->setAccessibleDescription(QString::fromStdString(Hint()));
}
