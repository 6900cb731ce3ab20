// A few random edits of a file's bytes for fuzz loops: bytes replaced, bits flipped, the end cut
// off, bytes inserted, and 32-bit size or count fields pushed towards their extremes.
#pragma once

#include <algorithm>
#include <random>

namespace corvane::test {

// `Bytes` is std::string or std::vector<std::uint8_t>.
template <typename Bytes>
Bytes Mutate(Bytes bytes, std::mt19937& random) {
    using Byte = typename Bytes::value_type;
    const int edits = 1 + int(random() % 8);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const std::size_t at = random() % bytes.size();
        switch (random() % 5) {
            case 0:
                bytes[at] = Byte(random());
                break;
            case 1:
                bytes[at] ^= Byte(1 << (random() % 8));
                break;
            case 2:
                bytes.resize(at);
                break;
            case 3:
                bytes.insert(bytes.begin() + std::ptrdiff_t(at), 1 + random() % 16, Byte(random()));
                break;
            case 4:
                for (std::size_t i = at; i < std::min(bytes.size(), at + 4); ++i) {
                    bytes[i] = Byte(random() % 2 ? 0xff : 0x7f);
                }
                break;
        }
    }
    return bytes;
}

}  // namespace corvane::test
