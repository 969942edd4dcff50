#pragma once
// Physical connector types of crossbar pins, numbered as capture cards report them:
// video connectors below 4096, audio connectors from 4096 on.

#include <string>

namespace ConnectorType {
inline constexpr int kVideoTuner = 1;
inline constexpr int kVideoComposite = 2;
inline constexpr int kVideoSVideo = 3;
inline constexpr int kVideoYRYBY = 5;
inline constexpr int kVideoDecoder = 12;
inline constexpr int kFirstAudio = 4096;
inline constexpr int kAudioTuner = 4096;
inline constexpr int kAudioDecoder = 4105;
} // namespace ConnectorType

inline bool IsVideoConnector(int type)
{
    return type < ConnectorType::kFirstAudio;
}

// The name shown for a connector type; "Unknown Type" for numbers without a name.
std::string ConnectorTypeName(int type);
