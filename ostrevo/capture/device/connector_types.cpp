/*
 * Turns the connector number of a crossbar pin into the name shown for it, by searching a fixed
 * table.
 */
#include "ostrevo/capture/device/connector_types.h"

#include <array>
#include <utility>

std::string ConnectorTypeName(int type)
{
    // The array size must equal the number of rows: a spare slot would be {0, nullptr}, and type 0
    // would then build a string from a null pointer.
    static constexpr std::array<std::pair<int, const char*>, 23> kNames{{
        {1, "Video Tuner"},
        {2, "Video Composite"},
        {3, "S-Video"},
        {4, "Video RGB"},
        {5, "Video YRYBY"},
        {6, "Video Serial Digital"},
        {7, "Video Parallel Digital"},
        {8, "Video SCSI"},
        {9, "Video AUX"},
        {10, "Video 1394"},
        {11, "Video USB"},
        {12, "Video Decoder"},
        {13, "Video Encoder"},
        {4096, "Audio Tuner"},
        {4097, "Audio Line"},
        {4098, "Audio Microphone"},
        {4099, "Audio AES/EBU Digital"},
        {4100, "Audio S/PDIF"},
        {4101, "Audio SCSI"},
        {4102, "Audio AUX"},
        {4103, "Audio 1394"},
        {4104, "Audio USB"},
        {4105, "Audio Decoder"},
    }};
    for (const auto& [number, name] : kNames)
        if (number == type)
            return name;
    // Zero, negative numbers, 14 to 4095 and numbers above 4105 end here.
    return "Unknown Type";
}
