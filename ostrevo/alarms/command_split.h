#pragma once
// The event command setting split once into a program and its arguments, as GLib's
// g_shell_parse_argv splits: at blanks, with '…' and "…" quoting and backslash escapes
// as a POSIX shell has them, and nothing else: no variables, wildcards, ~, command
// substitution, redirection or pipes (a ';' or '|' is an ordinary character of a word).
// Nothing is ever run through a shell. Any thread.

#include <string>
#include <variant>
#include <vector>

struct SplitCommand {
    std::string program;
    std::vector<std::string> arguments;
};

// The split command, or why the text cannot be split (empty, unmatched quote, …).
std::variant<SplitCommand, std::string> SplitCommandLine(const std::string& text);
