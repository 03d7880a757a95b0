/*
 * Fills a buffer from getrandom and writes each byte as two digits, high half first, so 0x3F
 * becomes "3f".
 */
#include "base/random_text.hpp"

#include <stdexcept>
#include <sys/random.h>
#include <vector>

namespace qelt {

std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> random(bytes);
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked, so each round requests the remainder.
    while (got < bytes) {
        const auto n = getrandom(random.data() + got, bytes - got, 0);
        if (n <= 0)
            throw std::runtime_error("no random source");
        got += static_cast<std::size_t>(n);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes * 2);
    for (unsigned char b : random) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

} // namespace qelt
