/*
 * Makes an empty fixed-size window; the font comes first because the size is computed from it.
 */
#include "ostrevo/windows/device_setup_placeholder.h"

#include "ostrevo/windows/dialog_units.h"

DeviceSetupPlaceholder::DeviceSetupPlaceholder() : QWidget(nullptr, Qt::Dialog)
{
    setWindowTitle(QStringLiteral("Video Device Setup"));
    setFont(DialogFont());
    setFixedSize(DialogUnits(font()).Size(229, 223));
}
