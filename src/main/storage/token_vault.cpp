/*
 * Keeps the session token sealed on disk and finds or makes the key for it. A read takes one of
 * three paths: sealed bytes are opened, plain UTF-8 text is accepted and sealed in place, and
 * anything else gives no token. Sealing and opening both get the key from key(), which caches it
 * after the first success, so one vault keeps to one key. Clearing writes an empty file, which the
 * next read takes as no token.
 */
#include "main/storage/token_vault.hpp"

#include "base/files.hpp"
#include "base/sodium_ready.hpp"

#include <sodium.h>

namespace qelt::host {

namespace {

// The sealed form: this tag, the nonce, then the secretbox of the token's bytes.
constexpr std::string_view seal_tag = "QSB1";

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length: 0xD0 >> 5 is 6, so two bytes. A stray
        // continuation byte such as 0x80 fits no case and gets 0, which is refused below.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            return false;
        }
        std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr std::uint32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

// Length of the Unicode white-space character at the start of `s`, or 0.
std::size_t white_space_at(std::string_view s) {
    static constexpr std::string_view multi[] = {
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
        "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
        "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
        "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    if (s.empty()) {
        return 0;
    }
    char c = s.front();
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
        return 1;
    }
    for (auto w : multi) {
        if (s.starts_with(w)) {
            return w.size();
        }
    }
    return 0;
}

// Length of the Unicode white-space character that ends `s`, or 0.
std::size_t white_space_before_end(std::string_view s) {
    // Tries the shortest tail first and needs the match to fill it: for a no-break space (0xC2
    // 0xA0) the one-byte tail 0xA0 matches nothing, the two-byte tail does. Three bytes is the
    // longest entry in the table.
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
        auto tail = s.substr(s.size() - len);
        if (white_space_at(tail) == len) {
            return len;
        }
    }
    return 0;
}

std::string trim_unicode(std::string_view s) {
    while (std::size_t n = white_space_at(s)) {
        s.remove_prefix(n);
    }
    while (std::size_t n = white_space_before_end(s)) {
        s.remove_suffix(n);
    }
    return std::string(s);
}

std::string to_hex(std::string_view bytes) {
    std::string out(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                   bytes.size());
    out.pop_back();
    return out;
}

// Accepts only a full key, 64 hex digits for 32 bytes; a shorter text fails the length check. No
// characters are set to be ignored, so white space has to be trimmed by the caller.
std::optional<std::string> from_hex(std::string_view hex) {
    std::string out(crypto_secretbox_KEYBYTES, '\0');
    std::size_t len = 0;
    if (sodium_hex2bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), hex.data(), hex.size(),
                       nullptr, &len, nullptr) != 0 ||
        len != crypto_secretbox_KEYBYTES) {
        return std::nullopt;
    }
    return out;
}

} // namespace

// Looks in the cache, the key file, then the key store, and makes a new key only when none of them
// gives a well-formed one. A malformed key file does not end the search.
std::optional<std::string> SessionVault::key() {
    if (key_) {
        return key_;
    }
    if (!sodium_ready()) {
        return std::nullopt;
    }
    auto key_file = folder_.key_path();
    // A key file, once made, keeps being used: the Secret Service may not answer at every start.
    if (key_file) {
        if (auto hex = read_file(*key_file)) {
            if (auto k = from_hex(trim_unicode(*hex))) {
                return key_ = k;
            }
        }
    }
    if (auto hex = keys_.lookup()) {
        if (auto k = from_hex(*hex)) {
            return key_ = k;
        }
    }
    std::string fresh(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(fresh.data(), fresh.size());
    // The file is written only when the key store refuses. A key that could be kept nowhere is
    // neither cached nor returned, since a token sealed with it could not be opened after a
    // restart.
    if (!keys_.store(to_hex(fresh))) {
        if (!key_file || !write_data_file(*key_file, to_hex(fresh), fs::perms(0600))) {
            return std::nullopt;
        }
    }
    return key_ = fresh;
}

bool SessionVault::looks_sealed(std::string_view bytes) {
    // With 24 bytes of nonce and 16 of MAC, the shortest sealed form is 4 + 24 + 16 = 44 bytes,
    // for an empty text. unseal relies on this bound for its slices and its subtraction.
    return bytes.starts_with(seal_tag) &&
           bytes.size() >= seal_tag.size() + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
}

std::optional<std::string> SessionVault::seal(std::string_view plain) {
    auto k = key();
    if (!k) {
        return std::nullopt;
    }
    std::string out(seal_tag);
    std::string nonce(crypto_secretbox_NONCEBYTES, '\0');
    // Each call draws a new nonce, because the key is reused and secretbox must not get one nonce
    // twice under the same key. It is stored unencrypted, as opening needs it.
    randombytes_buf(nonce.data(), nonce.size());
    std::string boxed(plain.size() + crypto_secretbox_MACBYTES, '\0');
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(boxed.data()),
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                          reinterpret_cast<const unsigned char*>(nonce.data()),
                          reinterpret_cast<const unsigned char*>(k->data()));
    return out + nonce + boxed;
}

std::optional<std::string> SessionVault::unseal(std::string_view sealed) {
    if (!looks_sealed(sealed)) {
        return std::nullopt;
    }
    auto k = key();
    if (!k) {
        return std::nullopt;
    }
    sealed.remove_prefix(seal_tag.size());
    auto nonce = sealed.substr(0, crypto_secretbox_NONCEBYTES);
    auto boxed = sealed.substr(crypto_secretbox_NONCEBYTES);
    std::string plain(boxed.size() - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   reinterpret_cast<const unsigned char*>(boxed.data()), boxed.size(),
                                   reinterpret_cast<const unsigned char*>(nonce.data()),
                                   reinterpret_cast<const unsigned char*>(k->data())) != 0) {
        return std::nullopt;
    }
    return plain;
}

std::optional<std::string> SessionVault::read_session_token() {
    auto path = folder_.session_path();
    if (!path) {
        return std::nullopt;
    }
    auto bytes = read_file(*path);
    if (!bytes) {
        // Only a missing file starts afresh. There is no legacy credential store on this
        // platform, so an empty file records that it was consulted. Any other read failure
        // keeps the file: it may hold a sign-in that a passing fault hid.
        if (bytes.error() == ENOENT) {
            log_failure(log_, "[session] empty session file not written",
                        write_data_file(*path, "", fs::perms(0600)));
        }
        return std::nullopt;
    }
    if (bytes->empty()) {
        return std::nullopt;
    }
    std::string text;
    // Tested before the UTF-8 branch, so that sealed bytes which fail to open are never taken for
    // a plain token and sealed a second time.
    if (looks_sealed(*bytes)) {
        auto plain = unseal(*bytes);
        if (!plain) {
            return std::nullopt;
        }
        text = std::move(*plain);
    } else if (valid_utf8(*bytes)) {
        // A plain token of an earlier version: seal it in place.
        text = std::move(*bytes);
        // A failure is only logged, so that it does not cost the caller the token already in hand.
        log_failure(log_, "[session] plain token not sealed", write_session_token(text));
    } else {
        return std::nullopt;
    }
    // The text was sealed as found, so trimming is done on each read; a token of white space alone
    // counts as none.
    text = trim_unicode(text);
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

Status SessionVault::write_session_token(std::string_view token) {
    auto path = folder_.session_path();
    if (!path) {
        return fail("нет папки данных");
    }
    // Sealing comes first, so that without a key the stored file is left untouched and no plain
    // token is written.
    auto sealed = seal(token);
    if (!sealed) {
        return fail("не удалось защитить ключ сеанса");
    }
    return write_data_file(*path, *sealed, fs::perms(0600));
}

void SessionVault::clear_session_files() {
    if (auto path = folder_.session_path()) {
        log_failure(log_, "[session] session file not cleared", write_data_file(*path, "", fs::perms(0600)));
    }
    if (auto path = folder_.folders_path()) {
        std::error_code ec;
        fs::remove(*path, ec);
    }
}

} // namespace qelt::host
