#pragma once
// Where a test keeps a screenshot: beside its own files (the path given), or in
// TEST_SCREENSHOT_DIR for a person to look at.

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string ScreenshotFile(const std::string& besideTheTest)
{
    const char* keep = std::getenv("TEST_SCREENSHOT_DIR");
    return keep ? std::string(keep) + "/" + std::filesystem::path(besideTheTest).filename().string() : besideTheTest;
}
