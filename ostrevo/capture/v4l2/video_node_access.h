#pragma once
// Whether the machine's video device nodes exist but refuse this user, as they do for a
// user outside the group that owns them (typically "video") when the station is started
// outside a desktop session, which would otherwise grant access. The device list is then
// empty for no visible reason; this names the reason.

#include <functional>
#include <optional>
#include <string>

// The errno of opening a node as the capture does (read and write), or 0 when it opens.
int VideoNodeOpenError(const std::string& path);

// Where the nodes are looked for, and how one is opened: the folder /dev and the real
// open unless a test gives others.
struct VideoNodeScan {
    std::string folder = "/dev";
    std::function<int(const std::string& path)> openError = VideoNodeOpenError;
};

// The text that tells the person to join the nodes' group, when there is at least one
// node "video<N>" in the folder and every one refuses access; nothing otherwise.
std::optional<std::string> VideoGroupProblem(const VideoNodeScan& scan);
