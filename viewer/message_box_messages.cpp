/*
 * Maps the program's icon kind to Qt's and runs a modal box over the parent, returning only when
 * the person closes it; timers and queued calls still run while it is open.
 */
#include "viewer/message_box_messages.h"

#include <QMessageBox>

void MessageBoxMessages::Show(const std::string& text, const std::string& caption, MessageIcon icon)
{
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case MessageIcon::None: boxIcon = QMessageBox::NoIcon; break;
    case MessageIcon::Information: boxIcon = QMessageBox::Information; break;
    case MessageIcon::Warning: boxIcon = QMessageBox::Warning; break;
    case MessageIcon::Error: boxIcon = QMessageBox::Critical; break;
    }
    QMessageBox box(boxIcon, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok, parent_);
    box.exec();
}
