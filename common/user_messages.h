#pragma once
// The boundary to the person in front of the program for fixed messages (text, caption,
// icon). The window build shows a message box on the window thread; tests record the
// calls. Worker threads never call it.

#include <string>

enum class MessageIcon { None, Information, Warning, Error };

class UserMessages {
public:
    virtual ~UserMessages() = default;
    virtual void Show(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
    // A passing note that needs no answer, such as a fault the program works around. With
    // windows a status text shows it, so it goes nowhere else unless overridden.
    virtual void Note(const std::string& /*text*/) {}
};
