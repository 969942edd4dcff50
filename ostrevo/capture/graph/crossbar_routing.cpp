/*
 * Both functions walk the input pins in ascending order and apply the same video test, so an index
 * given to RouteToDecoder means the same input as that position in the list CountVideoInputs
 * fills; the two loops must change together.
 */
#include "ostrevo/capture/graph/crossbar_routing.h"

#include "common/text_format.h"
#include "ostrevo/capture/device/capture_device.h"
#include "ostrevo/capture/device/choice_list.h"
#include "ostrevo/capture/device/connector_types.h"

#include <cstdio>

int CountVideoInputs(Crossbar& crossbar, ChoiceList* list)
{
    int outputCount = 0;
    int inputCount = 0;
    if (!crossbar.PinCounts(outputCount, inputCount))
        return -1;
    int count = 0;
    for (int pin = 0; pin < inputCount; ++pin) {
        const std::optional<int> type = crossbar.PinType(true, pin);
        if (!type || !IsVideoConnector(*type))
            continue;
        ++count;
        // The text shows the pin number, not the index: with audio on pin 0 and video on pins 1
        // and 2, indexes 0 and 1 read "1: ..." and "2: ...".
        if (list)
            list->AddText(StringPrintf("%d: %s", pin, ConnectorTypeName(*type).c_str()));
    }
    return count;
}

DecoderRouting RouteToDecoder(Crossbar& crossbar, int videoInputIndex)
{
    int outputCount = 0;
    int inputCount = 0;
    if (!crossbar.PinCounts(outputCount, inputCount))
        return {0, false};

    int inputPin = inputCount;
    int seen = 0;
    for (int pin = 0; pin < inputCount; ++pin) {
        const std::optional<int> type = crossbar.PinType(true, pin);
        if (!type || !IsVideoConnector(*type))
            continue;
        // Compares before counting: with video on pins 0 and 2, index 1 fails at pin 0 and matches
        // at pin 2. A negative index matches nothing.
        if (seen++ == videoInputIndex) {
            inputPin = pin;
            break;
        }
    }

    int outputPin = outputCount;
    for (int pin = 0; pin < outputCount; ++pin) {
        // An unreadable pin gives an empty optional, which never equals the type, so the search
        // passes over it.
        if (crossbar.PinType(false, pin) == ConnectorType::kVideoDecoder) {
            outputPin = pin;
            break;
        }
    }

    switch (crossbar.Route(outputPin, inputPin)) {
    case RouteOutcome::kCannotSwitchNow:
        // Unreadable pin counts also give 0; only the flag tells the two apart.
        return {0, true};
    case RouteOutcome::kDeviceGone:
        return {-1, false};
    case RouteOutcome::kRouted:
    case RouteOutcome::kRefused:
        break;
    }
    return {1, false};
}
