/*
 * Writes each message to standard error, dropping the caption and its colon when the caption is
 * empty; the icon is ignored.
 */
#include "ostrevo/shell/console_messages.h"

#include <cstdio>

void ConsoleMessages::Show(const std::string& text, const std::string& caption, MessageIcon)
{
    if (caption.empty())
        std::fprintf(stderr, "%s\n", text.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

void ConsoleMessages::Note(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
}
