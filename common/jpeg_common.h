#pragma once
// What the JPEG writer and reader share: the library's error manager whose fatal-error
// routine jumps back to the caller instead of ending the process, and the red/blue
// exchange of packed 24-bit rows.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

// The error manager followed by the jump buffer its fatal-error routine jumps to. The
// caller sets err->error_exit = JpegErrorExit and calls setjmp(jump) before any library
// call that may fail; no object with a destructor may live between the setjmp and the
// library calls it guards.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Formats the library's message into a 200-byte local buffer, discards it (nothing is
// shown or logged) and jumps to the manager's jump buffer with the value 1.
void JpegErrorExit(j_common_ptr cinfo);

// Exchanges the first and third byte of every 3-byte pixel of height rows of width
// pixels (unpadded rows). False, and nothing done, without pixels.
bool SwapRedBlue(uint8_t* pixels, int width, int height);
