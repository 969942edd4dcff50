#pragma once
// Clears away what a crash of the station left half done: the hidden temporary files
// (HiddenTempFile) of its archive files and static files. Called once at start, after
// the settings are loaded and before the image worker writes again.

class StationSettings;

// Removes, in each slot's archive folder and beside each slot's static file (and the
// file its links lead to), the temporary files written for this station's own names:
// archive files of its camera number and that slot, and the static file. Other copies
// of the station share these folders; their names carry their own camera numbers and
// are left alone, as is every other file. Takes SettingsLock for the paths; nothing
// happens when its wait expires.
void RemoveLeftoverTempFiles(const StationSettings& settings);
