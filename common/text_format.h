#pragma once
// Text helpers both programs use for their fixed texts: printf-style formatting into a
// std::string, checked against its arguments by the compiler, in the C library's locale
// (both programs keep LC_NUMERIC "C"); and ASCII letter case folding, which unlike
// tolower never depends on the user's locale. Any thread.

#include <string>
#include <string_view>

std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// 'A'..'Z' become 'a'..'z'; every other byte stays.
inline char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualFoldingAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}
