#pragma once
// A small tmpfs mounted over an empty folder for the life of the object: a disk that
// fills up for real. Mounting needs the superuser (or CAP_SYS_ADMIN); Mounted() says
// whether it worked, so that a test can take another way or skip.

#include <sys/mount.h>

#include <string>

class SmallTmpfs {
public:
    SmallTmpfs(const std::string& folder, const std::string& size) : folder_(folder)
    {
        const std::string options = "size=" + size + ",mode=0755";
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallTmpfs()
    {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool Mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};
