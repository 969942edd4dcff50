#pragma once
// printf-style formatting into a std::string for the viewer's fixed texts, in the C
// library's locale (the program keeps LC_NUMERIC "C"). Any thread.

#include <cstdio>
#include <string>

template <typename... Args>
std::string FormatText(const char* format, Args... args)
{
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}
