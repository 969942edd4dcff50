/*
 * Keeps at most one restart due, killing the armed timer before arming it anew.
 */
#include "ostrevo/shell/device_restarter.h"

#include <algorithm>

std::chrono::seconds DeviceRestarter::Schedule()
{
    const std::chrono::seconds delay = nextDelay_;
    // Successive failures wait 1, 2, 4, 8, 16 and then 30 s, since 32 is cut.
    nextDelay_ = std::min(delay * 2, kLongestDelay);
    timer_.Kill();
    timer_.Arm(static_cast<int>(std::chrono::milliseconds(delay).count()));
    pending_ = true;
    return delay;
}

void DeviceRestarter::Cancel()
{
    timer_.Kill();
    pending_ = false;
}

void DeviceRestarter::DeviceLeft()
{
    Cancel();
    waitingForDevice_ = true;
}

void DeviceRestarter::Reset()
{
    Cancel();
    waitingForDevice_ = false;
    nextDelay_ = kFirstDelay;
}
