// Exception: the one error type that the platform raises and the program sees.
// Every failure of the platform layers reaches callers as an Exception with a
// message meant for the user; the application object shows that message.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}

    // The text shown to the user.
    std::string Message() const { return what(); }
};
