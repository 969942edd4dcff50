/*
 * Turns command text into a program and its arguments, or into a sentence saying why it cannot.
 */
#include "ostrevo/alarms/command_split.h"

#include <glib.h>

#include <memory>

std::variant<SplitCommand, std::string> SplitCommandLine(const std::string& text)
{
    // c_str() ends at the first NUL, so the rest would be dropped silently.
    if (text.find('\0') != std::string::npos)
        return std::string("the command holds a NUL character");
    gint count = 0;
    gchar** words = nullptr;
    GError* error = nullptr;
    if (!g_shell_parse_argv(text.c_str(), &count, &words, &error)) {
        const std::unique_ptr<GError, decltype(&g_error_free)> owned(error, &g_error_free);
        return std::string(owned && owned->message ? owned->message : "the command cannot be split");
    }
    // Frees the array with its strings on every return, so the words are copied out.
    const std::unique_ptr<gchar*, decltype(&g_strfreev)> owned(words, &g_strfreev);
    SplitCommand split;
    for (gint i = 0; i < count; ++i) {
        if (i == 0)
            split.program = words[i];
        else
            split.arguments.emplace_back(words[i]);
    }
    // Quoted emptiness parses well: "" -v gives two words, the first empty.
    if (split.program.empty())
        return std::string("the command names no program");
    return split;
}
