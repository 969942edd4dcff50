#pragma once
// Messages of a station running without windows: written to the standard error stream
// as "<caption>: <text>", since there is no one to click a message box.

#include "common/user_messages.h"

class ConsoleMessages final : public UserMessages {
public:
    void Show(const std::string& text, const std::string& caption, MessageIcon icon) override;
    void Note(const std::string& text) override;
};
