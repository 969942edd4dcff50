#pragma once
// The hidden temporary file an image is written into before it takes its final name, so
// that no reader, and no crash, ever finds a half-written image under that name. The
// temporary name is ".<final name>.<pid>.<n>.tmp" in the final name's folder; the
// station removes such files left by a crash when it starts (LeftoverTempFiles). Any
// thread; one object is used by one thread at a time.

#include "common/unique_handles.h"

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class HiddenTempFile {
public:
    // Creates a new temporary file beside finalPath, open for writing. It is never an
    // entry that existed before (no file is truncated, no link followed). The mode is
    // that of a plain fopen (umask applied) or, when given, exactly permissionBits.
    // Empty when the file cannot be created; errno tells why.
    static std::optional<HiddenTempFile> CreateBeside(const std::string& finalPath,
                                                      std::optional<mode_t> permissionBits = std::nullopt);

    HiddenTempFile(HiddenTempFile&& other) noexcept;
    HiddenTempFile& operator=(HiddenTempFile&&) = delete;
    // Removes the file unless it was moved to its final name.
    ~HiddenTempFile();

    std::FILE* File() const { return file_.get(); }
    const std::string& Path() const { return path_; }

    // Closes the file; true when everything written reached it. SizeBytes is its size then.
    bool Close();
    int64_t SizeBytes() const { return sizeBytes_; }

    enum class MoveResult { kMoved, kNameTaken, kFailed };
    // Gives the closed file the name path unless an entry of any kind (file, folder,
    // symbolic link, even a dangling one) has that name; such an entry is left untouched.
    MoveResult MoveToFreeName(const std::string& path);
    // Gives the closed file the name path, replacing the file of that name in one step.
    bool MoveOver(const std::string& path);

private:
    HiddenTempFile(std::string path, UniqueFile file);

    std::string path_;
    UniqueFile file_;
    int64_t sizeBytes_ = 0;
    bool moved_ = false;
};

// The final name a temporary file of ours was written for: entryName is a dot, a
// non-empty name, a dot, digits, a dot, digits and ".tmp". Empty for any other name.
std::optional<std::string_view> FinalNameOfTempFile(std::string_view entryName);

// The file that replacing path writes, and beside which its temporary file lies: the end
// of the chain of symbolic links at path (path itself when it is no link), so that a
// file kept as a link into another folder is replaced there and stays linked. Relative
// link targets are read against the link's folder. Empty for a loop of links.
std::optional<std::string> ReplacedFilePath(std::string path);
