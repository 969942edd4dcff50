/*
 * Feeds compressed JPEG bytes to a stdio stream through libjpeg's destination callbacks. Once
 * installed, they run in a fixed order: the block is set up, written out each time it fills, and
 * its remainder written and flushed when compression finishes.
 */
#include "ostrevo/pipeline/jpeg_file_destination.h"

#include <jerror.h>

#include <memory>

namespace {

constexpr size_t kBlockBytes = 64 * 1024;

uint8_t* ThreadBlock()
{
    thread_local const std::unique_ptr<uint8_t[]> block = std::make_unique<uint8_t[]>(kBlockBytes);
    return block.get();
}

JpegFileDestination& DestinationOf(j_compress_ptr cinfo)
{
    // The cast relies on manager being the struct's first member, so both share one address.
    return *reinterpret_cast<JpegFileDestination*>(cinfo->dest);
}

void StartBlock(JpegFileDestination& destination)
{
    destination.manager.next_output_byte = destination.block;
    destination.manager.free_in_buffer = kBlockBytes;
}

void Write(j_compress_ptr cinfo, size_t bytes)
{
    JpegFileDestination& destination = DestinationOf(cinfo);
    if (bytes > 0 && std::fwrite(destination.block, 1, bytes, destination.file) != bytes)
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

void InitDestination(j_compress_ptr cinfo)
{
    StartBlock(DestinationOf(cinfo));
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    // The whole block goes out, whatever free_in_buffer says, since libjpeg need not have updated
    // it here.
    Write(cinfo, kBlockBytes);
    StartBlock(DestinationOf(cinfo));
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    JpegFileDestination& destination = DestinationOf(cinfo);
    // With 60000 bytes still free, 65536 - 60000 = 5536 are written.
    Write(cinfo, kBlockBytes - destination.manager.free_in_buffer);
    // Flushing brings out errors stdio had deferred while compression can still fail.
    if (std::fflush(destination.file) != 0 || std::ferror(destination.file))
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

} // namespace

void UseFileDestination(jpeg_compress_struct& cinfo, JpegFileDestination& destination, std::FILE* file)
{
    destination.manager.init_destination = InitDestination;
    destination.manager.empty_output_buffer = EmptyOutputBuffer;
    destination.manager.term_destination = TermDestination;
    destination.file = file;
    destination.block = ThreadBlock();
    cinfo.dest = &destination.manager;
}
