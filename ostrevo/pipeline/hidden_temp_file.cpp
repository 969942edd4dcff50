#include "ostrevo/pipeline/hidden_temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace {

bool AllDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

std::optional<HiddenTempFile> HiddenTempFile::CreateBeside(const std::string& finalPath,
                                                           std::optional<mode_t> permissionBits)
{
    static std::atomic<unsigned> sequence{0};
    const size_t slash = finalPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    if (name.empty()) {
        errno = EISDIR;
        return std::nullopt;
    }

    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = folder + "." + name + "." + std::to_string(::getpid()) + "."
                           + std::to_string(sequence.fetch_add(1)) + ".tmp";
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd) {
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        if (permissionBits)
            ::fchmod(fd.Get(), *permissionBits & 07777);
        UniqueFile file = StreamOn(std::move(fd), "wb");
        if (!file) {
            const int error = errno;
            ::unlink(path.c_str());
            errno = error;
            return std::nullopt;
        }
        return HiddenTempFile(std::move(path), std::move(file));
    }
    errno = EEXIST;
    return std::nullopt;
}

HiddenTempFile::HiddenTempFile(std::string path, UniqueFile file) : path_(std::move(path)), file_(std::move(file)) {}

HiddenTempFile::HiddenTempFile(HiddenTempFile&& other) noexcept
    : path_(std::move(other.path_)), file_(std::move(other.file_)), sizeBytes_(other.sizeBytes_), moved_(other.moved_)
{
    other.moved_ = true; // the file is this object's to remove now
}

HiddenTempFile::~HiddenTempFile()
{
    file_.reset();
    if (!moved_)
        ::unlink(path_.c_str());
}

bool HiddenTempFile::Close()
{
    if (!file_)
        return false;
    bool written = std::fflush(file_.get()) == 0;
    struct stat st {};
    written = written && ::fstat(::fileno(file_.get()), &st) == 0;
    sizeBytes_ = st.st_size;
    return CloseFile(std::move(file_)) && written;
}

// No fsync before a move: the move is atomic for every reader and survives any crash of
// the program; only a power loss before the kernel writes the data back could leave an
// empty file under the name, and a sync of every saved frame would cost more than its
// compression and wear the disk of a station that saves around the clock.
HiddenTempFile::MoveResult HiddenTempFile::MoveToFreeName(const std::string& path)
{
    if (file_ || moved_)
        return MoveResult::kFailed;
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        moved_ = true;
        return MoveResult::kMoved;
    }
    if (errno == EEXIST)
        return MoveResult::kNameTaken;
    if (errno != EINVAL && errno != ENOSYS)
        return MoveResult::kFailed;
    // A file system that cannot refuse to replace in a rename: a hard link is never
    // made over an existing entry.
    if (::link(path_.c_str(), path.c_str()) != 0)
        return errno == EEXIST ? MoveResult::kNameTaken : MoveResult::kFailed;
    ::unlink(path_.c_str());
    moved_ = true;
    return MoveResult::kMoved;
}

bool HiddenTempFile::MoveOver(const std::string& path)
{
    if (file_ || moved_)
        return false;
    if (std::rename(path_.c_str(), path.c_str()) != 0)
        return false;
    moved_ = true;
    return true;
}

std::optional<std::string_view> FinalNameOfTempFile(std::string_view entryName)
{
    constexpr std::string_view kSuffix = ".tmp";
    if (entryName.size() <= kSuffix.size() || entryName.substr(entryName.size() - kSuffix.size()) != kSuffix)
        return std::nullopt;
    std::string_view rest = entryName.substr(0, entryName.size() - kSuffix.size());
    for (int field = 0; field < 2; ++field) { // the sequence number, then the process id
        const size_t dot = rest.rfind('.');
        if (dot == std::string_view::npos || !AllDigits(rest.substr(dot + 1)))
            return std::nullopt;
        rest = rest.substr(0, dot);
    }
    if (rest.size() < 2 || rest.front() != '.')
        return std::nullopt;
    return rest.substr(1);
}

std::optional<std::string> ReplacedFilePath(std::string path)
{
    constexpr int kMaxLinks = 40; // the kernel's own limit
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error)
            return path; // no link: the name itself is replaced
        if (target.is_relative()) {
            const size_t slash = path.rfind('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target.string();
        } else {
            path = target.string();
        }
    }
    return std::nullopt;
}
