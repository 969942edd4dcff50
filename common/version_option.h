#pragma once
// `--version` anywhere on a program's command line prints "<program> <version>" on
// standard output, and the program ends there, before it opens anything.

#include <cstdio>
#include <string_view>

inline bool PrintedVersion(int argc, char** argv, const char* program, const char* version)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::string_view(argv[i]) == "--version") {
            std::printf("%s %s\n", program, version);
            return true;
        }
    }
    return false;
}
