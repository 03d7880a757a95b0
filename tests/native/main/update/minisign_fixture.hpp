#pragma once

// minisign key pairs made from fixed seeds, and signatures in the form update manifests carry
// (the Base64 text of the signature file). Test keys only: nothing here signs a real build.

#include <sodium.h>

#include <array>
#include <string>
#include <string_view>

namespace qelt::testing {

inline std::string base64(std::string_view bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1); // the terminating zero
    return out;
}

class MinisignKey {
  public:
    explicit MinisignKey(unsigned char seed_byte) {
        if (sodium_init() < 0)
            std::abort();
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed;
        seed.fill(seed_byte);
        crypto_sign_seed_keypair(public_key_.data(), secret_key_.data(), seed.data());
        for (std::size_t i = 0; i < key_id_.size(); ++i)
            key_id_[i] = static_cast<unsigned char>(seed_byte + 17 * i);
    }

    // The Base64 text of the two-line public-key file (the form of the build setting).
    std::string public_key_setting() const {
        std::string line = "Ed" + bytes(key_id_) + bytes(public_key_);
        return base64("untrusted comment: minisign public key\n" + base64(line) + "\n");
    }

    // The Base64 text of a signature file for `message`; "ED" signs its BLAKE2b-512 hash.
    std::string sign(std::string_view message, bool prehashed = true,
                     std::string trusted_comment = "timestamp:1700000000\tfile:package") const {
        std::string signed_bytes(message);
        if (prehashed) {
            std::array<unsigned char, crypto_generichash_BYTES_MAX> hash;
            crypto_generichash(hash.data(), hash.size(),
                               reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                               nullptr, 0);
            signed_bytes = bytes(hash);
        }
        std::string signature = detached(signed_bytes);
        std::string global = detached(signature + trusted_comment);
        std::string file = "untrusted comment: signature from minisign secret key\n" +
                           base64((prehashed ? "ED" : "Ed") + bytes(key_id_) + signature) +
                           "\ntrusted comment: " + trusted_comment + "\n" + base64(global) + "\n";
        return base64(file);
    }

  private:
    template <std::size_t N> static std::string bytes(const std::array<unsigned char, N>& data) {
        return std::string(reinterpret_cast<const char*>(data.data()), N);
    }
    std::string detached(std::string_view message) const {
        std::array<unsigned char, crypto_sign_BYTES> signature;
        crypto_sign_detached(signature.data(), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                             secret_key_.data());
        return bytes(signature);
    }

    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key_;
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key_;
    std::array<unsigned char, 8> key_id_;
};

} // namespace qelt::testing
