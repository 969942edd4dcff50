#pragma once
// Whether a file on disk is a whole JPEG image: it decodes, and it ends with the end of
// image marker. The library decodes a cut-off file with only a warning, grey rows in
// place of the missing ones, so decoding alone does not show a torn file.

#include "support/decoded_jpeg.h"

#include <string>

inline bool IsCompleteJpegFile(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    if (bytes.size() < 4 || bytes[bytes.size() - 2] != 0xFF || bytes[bytes.size() - 1] != 0xD9)
        return false;
    return DecodeJpegFile(path).ok;
}
