#pragma once
// The user manual: one self-contained HTML file beside the program, named after it
// ("<program path>.html"), opened in the desktop's browser. Window thread only.

#include "common/user_messages.h"

#include <string>

// Where the manual of the program at programPath lives.
std::string ManualPath(const std::string& programPath);

// Opens the manual with the desktop's handler for HTML files. A missing manual, or one
// no handler takes, is told to the person through messages. Returns whether it opened.
bool OpenManual(const std::string& programPath, UserMessages& messages);
