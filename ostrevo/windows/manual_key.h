#pragma once
// F1 opens the manual in every window of the station, as in other desktop programs.

#include <QKeyEvent>

#include <functional>

// Opens the manual (when the window can) and takes the key if it is F1; false for any
// other key, which the window handles itself.
inline bool OpenManualOnF1(QKeyEvent* event, const std::function<void()>& openManual)
{
    if (event->key() != Qt::Key_F1)
        return false;
    if (openManual)
        openManual();
    event->accept();
    return true;
}
