/*
 * Moves a finished export into place by rename, so the final name does not show a half-written
 * file. CreateFor reserves an empty temporary, the caller fills it through TempPath, and Publish
 * hashes and renames it. The data must be flushed before Publish, because FileSha256 reads the
 * file again by its path. The flag published_ tells the destructor whether the temporary is still
 * this object's to remove.
 */
#include "viewer/export_file.h"

#include "common/unique_handles.h"

#include <glib.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

struct ChecksumFree {
    void operator()(GChecksum* checksum) const { g_checksum_free(checksum); }
};

std::optional<std::string> NewTempBeside(const std::string& finalPath, const char* tag)
{
    // Shared by all calls in the process, so two exports of one name still get different
    // temporaries.
    static std::atomic<unsigned> sequence{0};
    const size_t slash = finalPath.rfind('/');
    // The slash stays with the folder: "/v/a.mp4" splits into "/v/" and "a.mp4". Staying in one
    // folder lets a plain rename publish the file.
    const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    if (name.empty())
        return std::nullopt;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = folder + "." + name + tag + "." + std::to_string(::getpid()) + "."
                           + std::to_string(sequence.fetch_add(1)) + ".export";
        // O_EXCL makes the creation itself the test that the name is free; the descriptor closes
        // on return and the empty file holds the name.
        const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd)
            return path;
        // Only a taken name is worth another number; other errors end the search.
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::optional<ExportFile> ExportFile::CreateFor(const std::string& finalPath)
{
    std::optional<std::string> temp = NewTempBeside(finalPath, "");
    if (!temp)
        return std::nullopt;
    return ExportFile(finalPath, std::move(*temp));
}

ExportFile::ExportFile(std::string finalPath, std::string tempPath)
    : finalPath_(std::move(finalPath)), tempPath_(std::move(tempPath))
{
}

ExportFile::ExportFile(ExportFile&& other) noexcept
    : finalPath_(std::move(other.finalPath_)), tempPath_(std::move(other.tempPath_)), published_(other.published_)
{
    other.published_ = true; // the temporary file is this object's to remove now
}

ExportFile::~ExportFile()
{
    if (!published_)
        ::unlink(tempPath_.c_str());
}

bool ExportFile::Publish()
{
    if (published_)
        return false;
    const std::optional<std::string> sha = FileSha256(tempPath_);
    const std::optional<std::string> shaTemp = NewTempBeside(finalPath_, ".sha256");
    if (!sha || !shaTemp)
        return false;
    const std::string line = *sha + "  " + BaseName(finalPath_) + "\n";
    UniqueFile file(std::fopen(shaTemp->c_str(), "wb"));
    const bool written = file && std::fwrite(line.data(), 1, line.size(), file.get()) == line.size()
                         && CloseFile(std::move(file));
    if (!written || std::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
        ::unlink(shaTemp->c_str());
        return false;
    }
    // Set before the second rename: the temporary name is already gone, whatever happens to the
    // checksum file.
    published_ = true;
    if (std::rename(shaTemp->c_str(), (finalPath_ + ".sha256").c_str()) != 0) {
        // The video is whole without it; its checksum can be made again from it.
        ::unlink(shaTemp->c_str());
    }
    return true;
}

std::optional<std::string> FileSha256(const std::string& path)
{
    const UniqueFile file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return std::nullopt;
    const std::unique_ptr<GChecksum, ChecksumFree> checksum(g_checksum_new(G_CHECKSUM_SHA256));
    std::unique_ptr<unsigned char[]> buffer = std::make_unique<unsigned char[]>(1 << 16);
    size_t got = 0;
    while ((got = std::fread(buffer.get(), 1, 1 << 16, file.get())) > 0)
        g_checksum_update(checksum.get(), buffer.get(), static_cast<gssize>(got));
    // fread returns 0 both at the end and on an error, so a partial hash is ruled out here.
    if (std::ferror(file.get()))
        return std::nullopt;
    // The text belongs to the checksum object, so it is copied before that is freed.
    return std::string(g_checksum_get_string(checksum.get()));
}
