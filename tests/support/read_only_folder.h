#pragma once
// A folder whose files can be read but that takes no writes, whoever runs the test: a
// read-only mount for root (who writes through permission bits), permission bits for
// everyone else. Files are put in first, then MakeReadOnly() closes it.

#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class ReadOnlyFolder {
public:
    ReadOnlyFolder() : path_(dir_.File("ro"))
    {
        std::filesystem::create_directories(path_);
        if (geteuid() == 0)
            mounted_ = std::system(("mount -t tmpfs -o size=4m tmpfs '" + path_ + "' 2>/dev/null").c_str()) == 0;
    }
    ~ReadOnlyFolder()
    {
        if (mounted_)
            [[maybe_unused]] const int unmounted = std::system(("umount '" + path_ + "'").c_str());
        else
            std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    std::string Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    // False when this machine offers no way to make it read-only.
    bool MakeReadOnly()
    {
        if (mounted_)
            return std::system(("mount -o remount,ro '" + path_ + "'").c_str()) == 0;
        if (geteuid() == 0)
            return false;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        return true;
    }

private:
    TempDir dir_;
    std::string path_;
    bool mounted_ = false;
};
