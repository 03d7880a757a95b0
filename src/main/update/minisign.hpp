#pragma once

// minisign signatures of update packages, checked with libsodium.
//
// The public key is the Base64 text of a two-line minisign public-key file (a comment line and the
// key line "Ed" + key id + Ed25519 key). A signature, as update manifests carry it, is the Base64
// text of a four-line minisign signature file: a comment, the signature line ("Ed" signs the
// package itself, "ED" signs its BLAKE2b-512 hash; then the key id and the signature), the trusted
// comment, and the global signature over the signature and the trusted comment.
//
// Pure functions; any thread.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace qelt::host::minisign {

// Checks `message` against `signature_base64` under `public_key_base64`. The error texts:
// "The signature verification failed", "The signature was created with a different key than the
// one provided", "Unexpected signature algorithm", "This signature algorithm is not supported by
// this implementation", "Invalid encoding in minisign data", or a text that says which Base64 text
// is not valid.
Status verify(std::string_view message, std::string_view signature_base64,
              std::string_view public_key_base64);

} // namespace qelt::host::minisign
