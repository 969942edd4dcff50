#pragma once
// The station's command line: the program's base name, a blank, then the arguments
// joined by blanks (the folders of the program's path are not read as options). The only
// option is "m", start hidden.

#include <string>
#include <vector>

std::string JoinCommandLine(const std::string& programPath, const std::vector<std::string>& arguments);

// Cuts the line at every run of "-" and "/", drops the first piece, and reads each
// further piece with its blanks removed and in lower case: an empty piece ends the
// reading, a piece "m" asks to start hidden.
bool ReadStartHidden(const std::string& commandLine);
