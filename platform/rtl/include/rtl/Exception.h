// Exception: the one error type that the platform raises and the program sees.
// Every failure of the platform layers reaches callers as an Exception with a
// message meant for the user; the application object shows that message.
//
// A message that quotes text from the user or from a file (typed text, a
// field or component name, a layout entry) quotes it with QuotedText, so
// the whole text is shown and no character in it can cut, hide or reorder
// the message.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message), message_(message) {}
    // With a detail: the message stays what callers compare; the detail says
    // more for a person (which file, and why), shown beside the message.
    Exception(const std::string& message, const std::string& detail)
        : std::runtime_error(message), message_(message), detail_(detail) {}

    // The text shown to the user, whole (what() stops at a NUL).
    const std::string& Message() const { return message_; }
    // Empty unless the raiser gave one.
    const std::string& Detail() const { return detail_; }

private:
    std::string message_;
    std::string detail_;
};

// Memory ran out: what the platform raises for it where it turns a failure
// into an Exception (the engine's status, for one). A std::bad_alloc from
// anywhere else is shown with the same message. Neither is ever taken for
// the refusal of one change: either ends the whole apply.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception(kMessage) {}
    static constexpr const char* kMessage = "Out of memory";
};

// `text` (UTF-8) with every character that would not show as itself
// written as <U+XXXX>: those of Unicode's general categories control (Cc,
// NUL included), format (Cf: zero-width and bidirectional controls among
// them), line and paragraph separator (Zl, Zp), space separator other than
// U+0020 (Zs), private use (Co), surrogate (Cs, written as three bytes) and
// unassigned (Cn, noncharacters included), by a table generated from the
// Unicode Character Database (15.0). Everything else, bytes that are not UTF-8
// included, is kept as it is, so applying it twice changes nothing more.
std::string VisibleText(const std::string& text);
// VisibleText in single quotes: "'7<U+0000>8'".
std::string QuotedText(const std::string& text);
