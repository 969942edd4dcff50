#pragma once
// GStreamer for the fuzz targets, started once through the station's own start-up and
// without its plugin registry: the targets use none of its plugins, and a registry would
// be read from and written to the user's cache folder.

#include "ostrevo/capture/device/gst_setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

inline void StartGstWithoutPlugins()
{
    // GLib's slice allocator would keep a leaked sample or buffer inside a block of its
    // own, out of the leak checker's sight. GLib reads the setting when it is loaded,
    // before any code of the target runs, so it has to come from the environment.
    const char* slice = std::getenv("G_SLICE");
    if (!slice || std::strcmp(slice, "always-malloc") != 0) {
        std::fputs("run with G_SLICE=always-malloc in the environment, as fuzz/run does\n", stderr);
        std::exit(2);
    }
    setenv("GST_REGISTRY_DISABLE", "yes", 1);
    if (!EnsureGstInitialized())
        std::abort();
}
