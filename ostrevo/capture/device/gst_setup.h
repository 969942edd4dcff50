#pragma once
// GStreamer is initialised once per process, by whichever thread needs it first.

// True when GStreamer is (now) initialised; any thread.
bool EnsureGstInitialized();
