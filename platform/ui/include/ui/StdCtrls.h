// TEdit and TButton: the standard one-line edit box and push button.
#pragma once

#include <QChar>
#include <functional>
#include <memory>
#include <string>

#include "ui/Controls.h"

class QLineEdit;
class QPushButton;

class TEdit : public TControl {
public:
    explicit TEdit(TComponent* AOwner);

    std::string Text() const;
    void SetText(const std::string& text);
    void Clear();

    QLineEdit* LineEdit() const;
};

class TButton : public TControl {
public:
    explicit TButton(TComponent* AOwner);
    ~TButton() override;

    // The caption as set; '&' marks the letter of its mnemonic ("&&" is a
    // plain '&'). One that marks none is given one when the window is
    // loaded (Loaded). The accessible name is the caption without the mark.
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // The letter that Alt presses the button with, lower-cased; null for none.
    QChar Mnemonic() const;

    // Run on every click, by mouse or keyboard. An exception leaving it goes
    // to Application->HandleException.
    TNotifyEvent OnClick;
    // Run when OnClick raised, before the exception goes on, with the
    // message its error box shows (CaughtMessage); not run when the click
    // freed the button. What it raises goes on instead. The button only
    // reports: whoever set it decides what, and where, to tell.
    std::function<void(TObject* Sender, const std::string& Message)> OnClickRaised;
    // What a click does: runs OnClick (and OnClickRaised if it raised).
    void Click();

    QPushButton* PushButton() const;
    // The caption (without its mnemonic mark) stays the accessible name;
    // the hint, if any, describes it.
    void Loaded() override;

private:
    void ShowCaption();

    std::string caption_;
    QChar mnemonic_;  // the letter Loaded gave a caption that marks none
    // False once the button is destroyed: a click whose handler freed it
    // tells nothing after raising.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
