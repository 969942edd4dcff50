#pragma once
// What the smoke test's build of the viewer adds to the program: once the window is up
// it presses Go, waits until the listing is complete and the picture is on screen, saves
// a screenshot of its own window (as the X server shows it) to pngPath with the
// picture's rectangle in <pngPath>.txt ("x y width height"), and then closes the window
// through its Close command. Window thread only.

#include <QString>

class CViewerDlg;

void InstallSmokeHook(CViewerDlg& window, const QString& pngPath);
