/*
 * Runs the GStreamer initialisation once and keeps its outcome, so a failed first attempt is not
 * repeated by later calls.
 */
#include "ostrevo/capture/device/gst_setup.h"

#include "ostrevo/capture/device/gst_handles.h"

#include <mutex>

bool EnsureGstInitialized()
{
    static std::once_flag once;
    static bool initialized = false;
    std::call_once(once, [] {
        GError* error = nullptr;
        initialized = gst_init_check(nullptr, nullptr, &error);
        GErrorPtr owned(error);
    });
    return initialized;
}
