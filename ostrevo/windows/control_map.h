#pragma once
// The controls of a window by their ids, as the station's display, the dialogs' own
// code and the tests reach them.

#include <QWidget>

#include <map>

using ControlMap = std::map<int, QWidget*>;

// The control with this id, or nothing.
inline QWidget* FindControl(const ControlMap& controls, int controlId)
{
    const auto it = controls.find(controlId);
    return it == controls.end() ? nullptr : it->second;
}
