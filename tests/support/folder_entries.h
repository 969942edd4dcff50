#pragma once
// What a folder holds, for tests that check nothing was left behind.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// The names in a folder, sorted; hidden ones included.
inline std::vector<std::string> EntriesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
