#include "ostrevo/shell/command_line.h"

#include "common/text_format.h"

#include <algorithm>

std::string JoinCommandLine(const std::string& programPath, const std::vector<std::string>& arguments)
{
    const size_t slash = programPath.find_last_of('/');
    std::string line = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
    for (const std::string& argument : arguments)
        line += " " + argument;
    return line;
}

bool ReadStartHidden(const std::string& commandLine)
{
    // Pieces are the non-empty runs between cuts; a cut at the very start or end makes
    // no piece.
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : commandLine) {
        if (c != '-' && c != '/') {
            piece += c;
        } else if (!piece.empty()) {
            pieces.push_back(piece);
            piece.clear();
        }
    }
    if (!piece.empty())
        pieces.push_back(piece);

    bool hidden = false;
    // The first piece is the program and whatever stands before the first cut.
    for (size_t i = 1; i < pieces.size(); ++i) {
        std::string option;
        for (const char c : pieces[i])
            if (c != ' ')
                option += FoldAscii(c);
        if (option.empty())
            break;
        if (option == "m")
            hidden = true;
    }
    return hidden;
}
