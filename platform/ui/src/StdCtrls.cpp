// TEdit on QLineEdit, TButton on QPushButton.
#include "ui/StdCtrls.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "ui/Dispatch.h"

TEdit::TEdit(TComponent* AOwner) : TControl(AOwner) { SetWidget(std::make_unique<QLineEdit>()); }

QLineEdit* TEdit::LineEdit() const { return static_cast<QLineEdit*>(Widget()); }

std::string TEdit::Text() const { return LineEdit()->text().toStdString(); }

void TEdit::SetText(const std::string& text) { LineEdit()->setText(QString::fromStdString(text)); }

void TEdit::Clear() { LineEdit()->clear(); }

namespace {

// Enter and the keypad's Enter press a focused button, as Space does: the
// habit on Windows, and Qt's own button takes Enter only inside a dialog.
class KeyedPushButton : public QPushButton {
protected:
    void keyPressEvent(QKeyEvent* e) override {
        const auto mods = e->modifiers() & ~Qt::KeypadModifier;
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
            if (!e->isAutoRepeat()) click();
            e->accept();
            return;
        }
        QPushButton::keyPressEvent(e);
    }
};

// The letter a caption marks with '&' as its mnemonic, lower-cased; null
// when it marks none ("&&" is a plain '&').
QChar MnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

// The caption as it reads, without its mnemonic mark.
QString WithoutMnemonic(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && ++i == text.size()) break;  // the mark; of "&&", the second stays
        out += text[i];
    }
    return out;
}

}  // namespace

TButton::TButton(TComponent* AOwner) : TControl(AOwner) {
    auto button = std::make_unique<KeyedPushButton>();
    // The click is the dispatch boundary: nothing the handler raises may
    // reach Qt's event loop.
    QObject::connect(button.get(), &QPushButton::clicked, [this] { Dispatch(this, [this] { Click(); }); });
    SetWidget(std::move(button));
}

TButton::~TButton() { *alive_ = false; }

QPushButton* TButton::PushButton() const { return static_cast<QPushButton*>(Widget()); }

std::string TButton::Caption() const { return caption_; }

void TButton::SetCaption(const std::string& caption) {
    caption_ = caption;
    ShowCaption();
}

void TButton::ShowCaption() {
    QString shown = QString::fromStdString(caption_);
    if (MnemonicOf(shown).isNull() && !mnemonic_.isNull()) {
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (shown[i] == u'&') {
                ++i;  // "&&": a plain '&'
            } else if (shown[i].toLower() == mnemonic_) {
                shown.insert(i, u'&');
                break;
            }
        }
    }
    PushButton()->setText(shown);
    PushButton()->setAccessibleName(WithoutMnemonic(shown));
}

QChar TButton::Mnemonic() const { return MnemonicOf(PushButton()->text()); }

void TButton::Click() {
    if (!OnClick) return;
    const std::shared_ptr<const bool> alive = alive_;  // a copy: the handler may free the button
    try {
        OnClick(this);
    } catch (...) {
        if (*alive && OnClickRaised) OnClickRaised(this, CaughtMessage());
        throw;
    }
}

void TButton::Loaded() {
    PushButton()->setObjectName(QString::fromStdString(Name()));
    // A caption that marks no mnemonic gets the first of its letters that no
    // other button of the window has taken, so Alt and that letter press it.
    // Nothing else in a window has a mnemonic: the toolkit's own are in its
    // menus and boxes, which have their own.
    const QString caption = QString::fromStdString(caption_);
    if (MnemonicOf(caption).isNull()) {
        QString taken;
        if (TComponent* owner = Owner())
            for (int i = 0; i < owner->ComponentCount(); ++i)
                if (auto* other = dynamic_cast<TButton*>(owner->Components(i)); other && other != this)
                    if (const QChar m = other->Mnemonic(); !m.isNull()) taken += m;
        for (qsizetype i = 0; i < caption.size() && mnemonic_.isNull(); ++i) {
            if (caption[i] == u'&') ++i;
            else if (caption[i].isLetterOrNumber() && !taken.contains(caption[i].toLower())) mnemonic_ = caption[i].toLower();
        }
    }
    ShowCaption();
    // Only a hint describes it: its name is no description, and the caption already names it.
    PushButton()->setAccessibleDescription(QString::fromStdString(Hint()));
}
