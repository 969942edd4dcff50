/*
 * Decides whether lack of permission is what keeps this user from all the video nodes in a folder,
 * and if so words a message with their paths and the group to join. VideoGroupProblem gathers the
 * nodes, tries them with the scan's open function and gives up at the first one that fails
 * differently or opens. Only then does it sort them and look up the group of the lowest-numbered
 * node.
 */
#include "ostrevo/capture/v4l2/video_node_access.h"

#include "common/unique_handles.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The number N of a name "video<N>", or nothing for other names.
std::optional<unsigned long> VideoNodeNumber(const std::string& name)
{
    constexpr std::string_view kPrefix = "video";
    // The size test also turns away a bare "video", so the digits below are never an empty string,
    // which all_of would accept.
    if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0)
        return std::nullopt;
    const std::string digits = name.substr(kPrefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::strtoul(digits.c_str(), nullptr, 10);
}

// The group that owns the node, when it is one a user can join.
std::string GroupOf(const std::string& path)
{
    constexpr const char* kUsualGroup = "video";
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0 || status.st_gid == 0)
        return kUsualGroup;
    std::vector<char> buffer(4096);
    struct group entry{};
    struct group* found = nullptr;
    if (::getgrgid_r(status.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return kUsualGroup;
    // The name lies in the local buffer, so it must be copied into the returned string before the
    // buffer goes.
    return found->gr_name;
}

} // namespace

int VideoNodeOpenError(const std::string& path)
{
    const UniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    return fd ? 0 : errno;
}

std::optional<std::string> VideoGroupProblem(const VideoNodeScan& scan)
{
    std::vector<std::pair<unsigned long, std::string>> nodes;
    std::error_code error;
    // With the error code given, a missing or unreadable folder yields no entries instead of an
    // exception, and the function then returns nothing.
    for (const auto& entry : std::filesystem::directory_iterator(scan.folder, error)) {
        if (const auto number = VideoNodeNumber(entry.path().filename().string()))
            nodes.emplace_back(*number, entry.path().string());
    }
    if (nodes.empty())
        return std::nullopt;
    for (const auto& [number, path] : nodes) {
        const int openError = scan.openError(path);
        if (openError != EACCES && openError != EPERM)
            return std::nullopt;
    }
    // Pairs compare by number first, so video2 comes before video10; sorting by path would reverse
    // them.
    std::sort(nodes.begin(), nodes.end());
    std::string paths;
    for (const auto& [number, path] : nodes)
        paths += (paths.empty() ? "" : ", ") + path;
    return std::string(nodes.size() == 1 ? "The video device " : "The video devices ") + paths
         + " cannot be opened: add your user to the group \"" + GroupOf(nodes.front().second)
         + "\" and log in again.";
}
