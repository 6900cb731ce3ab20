// Edits of image files made by tests: a header that claims another size, and PNG chunk
// checksums made right again, so that damaged or hostile files get past the checksum test and
// reach the decoder.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane::test {

inline void PutBigEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value,
                         int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = std::uint8_t(value >> (8 * (size - 1 - i)));
}

// Recomputes every chunk checksum that lies inside the data.
inline void FixPngChecksums(std::vector<std::uint8_t>& file) {
    std::size_t at = 8;
    while (at + 12 <= file.size()) {
        const std::size_t length =
            std::size_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
        if (length > file.size() - at - 12) return;
        const uLong crc = crc32(0, file.data() + at + 4, uInt(length + 4));
        PutBigEndian(file, at + 8 + length, std::uint32_t(crc), 4);
        at += length + 12;
    }
}

// The PNG's header says width x height (its data stays as it is).
inline void SetPngSize(std::vector<std::uint8_t>& png, std::uint32_t width, std::uint32_t height) {
    PutBigEndian(png, 16, width, 4);
    PutBigEndian(png, 20, height, 4);
    FixPngChecksums(png);
}

// The JPEG's frame header says width x height; false when it has none.
inline bool SetJpegSize(std::vector<std::uint8_t>& jpeg, std::uint16_t width,
                        std::uint16_t height) {
    for (std::size_t at = 2; at + 9 <= jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] >= 0xC0 && jpeg[at + 1] <= 0xC2) {
            PutBigEndian(jpeg, at + 5, height, 2);
            PutBigEndian(jpeg, at + 7, width, 2);
            return true;
        }
    }
    return false;
}

}  // namespace corvane::test
