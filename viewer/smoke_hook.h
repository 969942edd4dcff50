#pragma once
// A hook for the smoke test of the real program in an X server: with
// OSTREVO_VIEWER_SMOKE=<file.png> set, the window presses Go once it is up, waits until
// the listing is complete and the picture is on screen, saves a screenshot of its own
// window (as the X server shows it) to that file with the picture's rectangle in
// <file.png>.txt ("x y width height"), and then closes itself through its Close
// command. Without the variable it does nothing. Window thread only.

class CViewerDlg;

void InstallSmokeHook(CViewerDlg& window);
