#include "ostrevo/windows/tray_menu_copy.h"

#include <QAction>
#include <QMenu>

namespace {

void CopyState(const QAction& original, QAction& copy)
{
    copy.setText(original.text());
    copy.setData(original.data());
    copy.setEnabled(original.isEnabled());
    copy.setVisible(original.isVisible());
    copy.setCheckable(original.isCheckable());
    copy.setChecked(original.isChecked());
}

// The copy follows every change of the original for as long as both live.
void Follow(QAction& original, QAction& copy)
{
    CopyState(original, copy);
    QObject::connect(&original, &QAction::changed, &copy, [&original, &copy] { CopyState(original, copy); });
}

} // namespace

QMenu& InsertMenuCopy(QMenu& target, QAction* before, QMenu& original)
{
    QMenu& copy = *target.addMenu(original.title());
    target.removeAction(copy.menuAction());
    target.insertAction(before, copy.menuAction());
    Follow(*original.menuAction(), *copy.menuAction());
    for (QAction* item : original.actions()) {
        if (item->isSeparator()) {
            copy.addSeparator();
            continue;
        }
        QAction& itemCopy = *copy.addAction(item->text());
        Follow(*item, itemCopy);
        // The original's toggle is the one that counts; the copy follows it back.
        QObject::connect(&itemCopy, &QAction::triggered, item, [item] { item->trigger(); });
    }
    return copy;
}
