#pragma once
// The viewer's UserMessages: a modal QMessageBox over the window. Window thread only.

#include "common/user_messages.h"

class QWidget;

class MessageBoxMessages : public UserMessages {
public:
    explicit MessageBoxMessages(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }
    void Show(const std::string& text, const std::string& caption, MessageIcon icon) override;

private:
    QWidget* parent_;
};
