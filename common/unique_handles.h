#pragma once
// Move-only owners of the C libraries' handles used by both programs: a descriptor, a
// stdio stream, a folder listing, a JPEG compressor and decompressor. Each is closed or
// destroyed when its owner goes, on every path. A write's last error shows only when its
// stream is closed, so streams can also be closed on demand with the result.

#include "common/jpeg_common.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            Reset(std::exchange(other.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // The caller owns the descriptor from now on.
    int Release() { return std::exchange(fd_, -1); }
    void Reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// A stream on the descriptor, which the stream owns from then on; when no stream can be
// made the descriptor is closed and the result is empty.
inline UniqueFile StreamOn(UniqueFd fd, const char* mode)
{
    UniqueFile file(::fdopen(fd.Get(), mode));
    if (file)
        fd.Release();
    return file;
}

// Closes the stream; true when everything written reached the file.
inline bool CloseFile(UniqueFile file)
{
    return file && std::fclose(file.release()) == 0;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// A compressor or decompressor with its error manager, whose fatal-error routine jumps to
// error.jump. The owner lives outside the function that calls setjmp, so a jump back
// from the library never skips a destructor; destroying a compressor the library never
// created is safe. Neither moves: the library keeps pointers into it.
struct JpegCompressor {
    JpegCompressor()
    {
        cinfo.err = jpeg_std_error(&error.pub);
        error.pub.error_exit = JpegErrorExit;
    }
    ~JpegCompressor() { jpeg_destroy_compress(&cinfo); }
    JpegCompressor(const JpegCompressor&) = delete;
    JpegCompressor& operator=(const JpegCompressor&) = delete;

    JpegErrorManager error{};
    jpeg_compress_struct cinfo{};
};

struct JpegDecompressor {
    JpegDecompressor()
    {
        cinfo.err = jpeg_std_error(&error.pub);
        error.pub.error_exit = JpegErrorExit;
    }
    ~JpegDecompressor() { jpeg_destroy_decompress(&cinfo); }
    JpegDecompressor(const JpegDecompressor&) = delete;
    JpegDecompressor& operator=(const JpegDecompressor&) = delete;

    JpegErrorManager error{};
    jpeg_decompress_struct cinfo{};
};
