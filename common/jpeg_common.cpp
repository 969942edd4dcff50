/*
 * Turns the JPEG library's fatal errors into a jump back to the caller, and swaps red and blue in
 * place.
 */
#include "common/jpeg_common.h"

#include <utility>

void JpegErrorExit(j_common_ptr cinfo)
{
    // The cast relies on pub being the first member of JpegErrorManager.
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    char message[200];
    (*cinfo->err->format_message)(cinfo, message);
    std::longjmp(manager->jump, 1);
}

bool SwapRedBlue(uint8_t* pixels, int width, int height)
{
    if (pixels == nullptr)
        return false;
    // A negative side counts as 0, so nothing is swapped.
    const size_t count = static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0);
    for (size_t i = 0; i < count; ++i)
        std::swap(pixels[i * 3], pixels[i * 3 + 2]);
    return true;
}
