#pragma once
// A file being exported: written under a hidden temporary name beside the chosen one
// (".<name>.<pid>.<n>.export"), then given its name together with a SHA-256 file
// "<name>.sha256" (one line, "<hex>  <name>", as sha256sum writes it). Until Publish,
// and whenever Publish fails, the temporary files are removed when the object goes.
// One thread at a time.

#include <optional>
#include <string>

class ExportFile {
public:
    // Creates the empty temporary file; none when it cannot be created.
    static std::optional<ExportFile> CreateFor(const std::string& finalPath);

    ExportFile(ExportFile&& other) noexcept;
    ExportFile& operator=(ExportFile&&) = delete;
    ~ExportFile();

    const std::string& TempPath() const { return tempPath_; }
    const std::string& FinalPath() const { return finalPath_; }

    // Checksums the temporary file, writes the checksum file under a temporary name and
    // renames both into place, the video first; false (and nothing in place) on error.
    bool Publish();

private:
    ExportFile(std::string finalPath, std::string tempPath);

    std::string finalPath_;
    std::string tempPath_;
    bool published_ = false;
};

// The SHA-256 of the file's bytes as lower-case hex; none when it cannot be read.
std::optional<std::string> FileSha256(const std::string& path);
