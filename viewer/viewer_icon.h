#pragma once
// The viewer's icon (a camera lens on a film frame), drawn in code so the program needs
// no resource files. Window thread only.

#include <QIcon>

QIcon ViewerIcon();
