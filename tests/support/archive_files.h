#pragma once
// Archive folders on disk for tests of the keeper: files named as the saver names them,
// one second apart, with chosen sizes.

#include "common/archive_layout.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline constexpr uint32_t kArchiveTestTime = 1765800000; // a time value in December 2025

// Creates count files of sizeBytes each in folder (made if missing), the first saved at
// kArchiveTestTime + firstSecond; returns their names, oldest first.
inline std::vector<std::string> MakeArchiveFiles(const std::string& folder, int cameraNumber, int slot,
                                                 int firstSecond, int count, int sizeBytes = 100)
{
    std::filesystem::create_directories(folder);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const std::string path = ArchiveFileName(folder, kArchiveTestTime + firstSecond + i, 0, cameraNumber, slot);
        std::ofstream(path, std::ios::binary) << std::string(static_cast<size_t>(sizeBytes), 'j');
        names.push_back(std::filesystem::path(path).filename().string());
    }
    return names;
}

// The names of the slot's archive files now in folder, oldest first.
inline std::vector<std::string> ArchiveNamesIn(const std::string& folder, int cameraNumber, int slot)
{
    return ListArchiveNames(folder, cameraNumber, static_cast<char>('A' + slot));
}
