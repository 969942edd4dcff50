#include "ostrevo/settings/folder_paths.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

bool IsFolder(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

std::optional<SplitPath> SplitFilePath(const std::string& path)
{
    if (path.empty() || path.back() == '/')
        return std::nullopt;
    // "/" and "." never occur inside a multibyte UTF-8 character, so bytes are searched.
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (slash == std::string::npos || dot == std::string::npos || dot < slash)
        return std::nullopt;
    return SplitPath{path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string WithOneTrailingSlash(const std::string& path)
{
    if (path.size() <= 1)
        return path;
    const size_t last = path.find_last_not_of('/');
    return (last == std::string::npos ? std::string() : path.substr(0, last + 1)) + "/";
}

bool CreateFolderPath(const std::string& path)
{
    if (path.empty())
        return false;
    if (IsFolder(path))
        return true;

    // Doubled and trailing "/" name no folder of their own; a leading one is the root,
    // which is never made.
    std::string running = path.front() == '/' ? "/" : "";
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start) {
            running += path.substr(start, end - start);
            if (::mkdir(running.c_str(), 0777) != 0 && !(errno == EEXIST && IsFolder(running)))
                return false;
            running += '/';
        }
        start = end + 1;
    }
    return true;
}
