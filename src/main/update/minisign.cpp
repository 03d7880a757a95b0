/*
 * Proves that an update package was signed by the holder of the configured key, and returns the
 * first failure as a text. Verification unwraps two layers of Base64: the whole key or signature
 * file first, then the single lines inside it. The raw bytes are cut at fixed offsets, so each
 * length is checked before a byte is used. Two signatures must hold under the same key, one over
 * the package or its hash and one over the first signature joined with the trusted comment.
 * Nothing is kept between calls.
 */
#include "main/update/minisign.hpp"

#include "base/sodium_ready.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace qelt::host::minisign {

namespace {

constexpr std::string_view invalid_encoding = "Invalid encoding in minisign data";
constexpr std::string_view verification_failed = "The signature verification failed";

// `what` names the text in the error message, so a caller can tell which of the nested Base64
// layers was broken.
Result<std::string> base64_decode(std::string_view text, std::string_view what) {
    if (auto ready = sodium_ready(); !ready)
        return fail(ready.error());
    // Room for the largest possible result: a 56-character key line gets 45 bytes and decodes to
    // 42. The surplus is cut off below once the real length is known.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    size_t length = 0;
    const char* end = nullptr;
    // Line breaks inside the text are skipped. Because `end` is passed, libsodium stops quietly at
    // a foreign character, so the comparison with the end of the text is what refuses trailing
    // rubbish.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          "\r\n", &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return fail(std::string(what) + " is not valid Base64");
    out.resize(length);
    return out;
}

// The views point into `text`, so the decoded file must outlive them. A final line break adds no
// empty line: "a\nb\n" gives two lines.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

struct PublicKey {
    std::array<unsigned char, 8> key_id;
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key;
};

Result<PublicKey> parse_public_key(std::string_view public_key_base64) {
    auto file = base64_decode(public_key_base64, "the public key");
    if (!file)
        return fail(file.error());
    auto lines = lines_of(*file);
    if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:"))
        return fail(std::string(invalid_encoding));
    auto raw = base64_decode(lines[1], "the public key line");
    if (!raw)
        return fail(raw.error());
    // 2 + 8 + 32 = 42 bytes. The exact match keeps the copies from offsets 2 and 10 within the
    // data.
    if (raw->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES)
        return fail(std::string(invalid_encoding));
    if (raw->compare(0, 2, "Ed") != 0)
        return fail("Unexpected signature algorithm");
    PublicKey key;
    std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
    std::copy_n(raw->begin() + 10, crypto_sign_PUBLICKEYBYTES, key.key.begin());
    return key;
}

bool check(const unsigned char* signature, std::string_view message, const PublicKey& key) {
    return crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key.key.data()) == 0;
}

} // namespace

Status verify(std::string_view message, std::string_view signature_base64,
              std::string_view public_key_base64) {
    auto key = parse_public_key(public_key_base64);
    if (!key)
        return fail(key.error());
    auto file = base64_decode(signature_base64, "the signature text");
    if (!file)
        return fail(file.error());
    auto lines = lines_of(*file);
    constexpr std::string_view trusted_prefix = "trusted comment: ";
    if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") ||
        !lines[2].starts_with(trusted_prefix))
        return fail(std::string(invalid_encoding));
    auto signature = base64_decode(lines[1], "the signature line");
    if (!signature)
        return fail(signature.error());
    auto global = base64_decode(lines[3], "the global signature");
    if (!global)
        return fail(global.error());
    // 74 bytes for the signature line and 64 for the global one; the reads at offsets 2 and 10
    // below depend on it.
    if (signature->size() != 2 + 8 + crypto_sign_BYTES || global->size() != crypto_sign_BYTES)
        return fail(std::string(invalid_encoding));

    const std::string algorithm = signature->substr(0, 2);
    if (algorithm != "Ed" && algorithm != "ED")
        return fail("This signature algorithm is not supported by this implementation");
    // A differing key id gets its own error text before any cryptography runs. An equal id proves
    // nothing yet, as it is plain data.
    if (!std::equal(key->key_id.begin(), key->key_id.end(), signature->begin() + 2))
        return fail("The signature was created with a different key than the one provided");

    const auto* signature_bytes = reinterpret_cast<const unsigned char*>(signature->data() + 10);
    bool valid;
    if (algorithm == "ED") {
        // 64 bytes of unkeyed BLAKE2b; in this mode the hash, not the package, is the signed
        // message.
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash;
        crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(message.data()),
                           message.size(), nullptr, 0);
        valid = check(signature_bytes,
                      std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size()), *key);
    } else {
        valid = check(signature_bytes, message, *key);
    }
    if (!valid)
        return fail(std::string(verification_failed));

    // The trusted comment is signed together with the signature, so it cannot be swapped.
    std::string signed_comment(signature->data() + 10, crypto_sign_BYTES);
    // The signed bytes are the 64 of the signature followed by the comment without its prefix and
    // line ending.
    signed_comment += lines[2].substr(trusted_prefix.size());
    if (!check(reinterpret_cast<const unsigned char*>(global->data()), signed_comment, *key))
        return fail(std::string(verification_failed));
    return {};
}

} // namespace qelt::host::minisign
