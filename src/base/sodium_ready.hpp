#pragma once

// libsodium's start: `sodium_init` once for the process, its result checked. Every use of
// libsodium (sealing the token, update signatures, random multipart boundaries) asks this first.
//
// Any thread.

#include "base/result.hpp"

namespace qelt {

// Ready, or "libsodium could not be started" when its start failed (then no sealing, signature
// check or random value may be trusted).
Status sodium_ready();

} // namespace qelt
