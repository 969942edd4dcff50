#pragma once
// The file and folder paths the camera options accept: a static file's path split into
// its folder and file name, an archive folder written with one trailing "/", and the
// folders of either created with their parents. Any thread; the creation touches the
// file system, the rest is pure text.

#include <optional>
#include <string>

struct SplitPath {
    std::string folder; // everything before the last "/", plus one "/"
    std::string file;   // everything after the last "/"

    bool operator==(const SplitPath&) const = default;
};

// A full file path: it contains a "/", does not end in one, and has a dot after its
// last "/" (the extension itself is not compared). Nothing otherwise.
std::optional<SplitPath> SplitFilePath(const std::string& path);

// An archive folder as stored: a path longer than one character loses every trailing
// "/" and gets exactly one; a shorter one stays as typed.
std::string WithOneTrailingSlash(const std::string& path);

// Makes every missing folder of path, parents first, with the permissions the user's
// umask leaves of 0777. True when path names a folder at the end; false for an empty
// path, a path where a file stands in place of a folder, or a folder that cannot be
// made (the folders made before it stay).
bool CreateFolderPath(const std::string& path);
