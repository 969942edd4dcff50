#pragma once
// The CRC-32 of IEEE 802.3 (the one zlib and PNG use), for records that must tell a
// torn or damaged copy from a whole one. Pure; any thread.

#include <cstdint>
#include <span>

uint32_t Crc32(std::span<const uint8_t> bytes);
