// TEdit on QLineEdit, TButton on QPushButton.
#include "ui/StdCtrls.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "db/ClientDataSet.h"
#include "rtl/Classes.h"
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

namespace {

// The last apply's outcome in words, for a tooltip and a screen reader: the
// counts, then each deletion left undone, since no row shows those.
QString ApplyOutcomeText(const TApplyResult& r) {
    if (r.Accepted + r.Refused + r.NotReached == 0) return QStringLiteral("Last Apply: nothing was pending");
    QString text = QStringLiteral("Last Apply: %1 %2 accepted, %3 refused, %4 not reached")
                       .arg(r.Accepted)
                       .arg(r.Accepted == 1 ? QStringLiteral("change") : QStringLiteral("changes"))
                       .arg(r.Refused)
                       .arg(r.NotReached);
    constexpr std::size_t kListed = 10;  // a tooltip is no place for thousands of lines
    for (std::size_t i = 0; i < r.Deletions.size() && i < kListed; ++i) {
        const TApplyResult::Deletion& d = r.Deletions[i];
        const QString key =
            d.OldKey.IsNull() ? QStringLiteral("no key") : QStringLiteral("key ") + QString::fromStdString(d.OldKey.ToString());
        text += QStringLiteral("\ndelete of ") + key +
                (d.Refused ? QStringLiteral(" refused: ") + QString::fromStdString(d.Message) : QStringLiteral(" not reached"));
    }
    if (r.Deletions.size() > kListed)
        text += QStringLiteral("\nand %1 more deletions refused or not reached").arg(r.Deletions.size() - kListed);
    return text;
}

}  // namespace

void TButton::Click() {
    // A click that applies a client dataset of the window tells, on the
    // button, what that apply did, also when the handler raised after it.
    struct Watch {
        TButton& button;
        std::vector<std::pair<TCustomClientDataSet*, unsigned long>> before;
        explicit Watch(TButton& b) : button(b) {
            if (TComponent* owner = b.Owner())
                for (int i = 0; i < owner->ComponentCount(); ++i)
                    if (auto* ds = dynamic_cast<TCustomClientDataSet*>(owner->Components(i)))
                        before.emplace_back(ds, ds->ApplyCount());
        }
        ~Watch() {
            try {
                QString told;
                TComponent* owner = button.Owner();
                for (const auto& [ds, count] : before) {
                    bool stillThere = false;  // the handler may have freed it
                    for (int i = 0; owner && i < owner->ComponentCount() && !stillThere; ++i)
                        stillThere = owner->Components(i) == ds;
                    if (!stillThere || ds->ApplyCount() == count) continue;
                    if (!told.isEmpty()) told += QStringLiteral("\n");
                    told += ApplyOutcomeText(ds->LastApplyResult());
                }
                if (!told.isEmpty()) button.ShowOutcome(told);
            } catch (...) {
                // Telling is a courtesy; the click itself is done.
            }
        }
    } watch(*this);
    if (OnClick) OnClick(this);
}

void TButton::ShowOutcome(const QString& outcome) {
    const QString hint = QString::fromStdString(Hint());
    const QString text = hint.isEmpty() ? outcome : hint + QStringLiteral("\n") + outcome;
    PushButton()->setToolTip(text);
    PushButton()->setAccessibleDescription(text);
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

namespace {

const TRegisteredClass kEdit{{"TEdit", "TControl", MakerOf<TEdit>(), nullptr, {
    {"Text", StringOf<TEdit>([](TEdit& x, const std::string& v) { x.SetText(v); })},
}}};

const TRegisteredClass kButton{{"TButton", "TControl", MakerOf<TButton>(), nullptr, {
    {"Caption", StringOf<TButton>([](TButton& x, const std::string& v) { x.SetCaption(v); })},
    {"OnClick", EventOf(&TButton::OnClick)},
}}};

}  // namespace
