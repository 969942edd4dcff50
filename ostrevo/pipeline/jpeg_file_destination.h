#pragma once
// Where the JPEG encoder puts a file's bytes: they gather in a block of 64 KiB kept by
// the thread and go to the stream a block at a time, so a picture of a usual camera size
// leaves in one or two writes. (The library's own stream destination hands the stream
// 4 KiB at a time, and the stream writes each of them on its own.) A failed write ends
// the compression through the library's error routine, as the library's own does.

#include <cstdio>
#include <cstdint>

#include <jpeglib.h>

// Plain data, so that it may live across the library's calls that leave by longjmp.
struct JpegFileDestination {
    jpeg_destination_mgr manager{};
    std::FILE* file = nullptr;
    uint8_t* block = nullptr;
};

// Points the compressor at the file until its compression ends; the destination must
// outlive it. One compression at a time per thread.
void UseFileDestination(jpeg_compress_struct& cinfo, JpegFileDestination& destination, std::FILE* file);
