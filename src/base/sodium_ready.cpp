#include "base/sodium_ready.hpp"

#include <sodium.h>

namespace qelt {

Status sodium_ready() {
    // sodium_init is thread-safe and answers 1 once it has run; only a negative answer fails.
    static const bool started = sodium_init() >= 0;
    if (!started)
        return fail("libsodium could not be started");
    return {};
}

} // namespace qelt
