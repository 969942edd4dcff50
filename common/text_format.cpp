/*
 * Formats in two passes, measuring then writing; a failed measurement gives an empty string.
 */
#include "common/text_format.h"

#include <cstdarg>
#include <cstdio>

std::string StringPrintf(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    // Measuring uses up its list, so the write needs the original untouched.
    std::va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    }
    va_end(arguments);
    return text;
}
