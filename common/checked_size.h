#pragma once
// Byte counts of pictures, rows and buffers, computed so that they cannot wrap: sizes come
// from cameras, files and the settings store, and a product that wrapped would size a
// buffer smaller than what is then written into it. Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>

// The product of the factors, or nothing when a factor is negative or the product does
// not fit in size_t.
inline std::optional<size_t> CheckedProduct(std::initializer_list<int64_t> factors)
{
    size_t product = 1;
    for (const int64_t factor : factors) {
        if (factor < 0)
            return std::nullopt;
        if (__builtin_mul_overflow(product, static_cast<uint64_t>(factor), &product))
            return std::nullopt;
    }
    return product;
}

// Bytes per stored row of a bitmap, each row padded to a multiple of four bytes; nothing
// when it cannot be represented.
inline std::optional<size_t> CheckedDibStride(int64_t width, int64_t bitCount)
{
    const std::optional<size_t> bits = CheckedProduct({width, bitCount});
    if (!bits || *bits > SIZE_MAX - 31)
        return std::nullopt;
    return (*bits + 31) / 32 * 4;
}
