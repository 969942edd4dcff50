#pragma once
// The station's messages in the window build: a modal QMessageBox with the message's
// caption and icon and an OK button. Window thread only (the station shows messages
// only there).

#include "common/user_messages.h"

// The caption of every dialog's message about a value it cannot take.
inline constexpr const char* kInvalidValueCaption = "Invalid Value";

class MessageBoxes final : public UserMessages {
public:
    void Show(const std::string& text, const std::string& caption, MessageIcon icon) override;
};
