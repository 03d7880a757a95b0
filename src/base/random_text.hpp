#pragma once

// Unguessable texts (secrets, one-time addresses) from the kernel's random source.

#include <cstddef>
#include <string>

namespace qelt {

// `bytes` random bytes as lower-case hex (twice as many characters). Throws std::runtime_error
// when the system has no random source, which no caller can go on without.
std::string random_hex(std::size_t bytes);

} // namespace qelt
