#pragma once
// The main window's menus inside the tray menu: a station hidden in the tray reaches
// every command without being restored first. A copy stands for its original: its items
// carry the same texts, command ids and states (greyed, checked) as they change, and
// choosing one chooses the original. Window thread only.

class QAction;
class QMenu;

// Inserts a copy of the menu before the action (null: at the end) of the target menu,
// which owns the copy. Either may go first: the copy only stops following.
QMenu& InsertMenuCopy(QMenu& target, QAction* before, QMenu& original);
