#pragma once

// The sealed session token in the data folder. It is sealed with libsodium's secretbox under a
// per-user key. The key lives in the Secret Service when one answers, else in the 0600 file
// `session-key` beside the token. The token is never logged.

#include "base/log.hpp"
#include "main/storage/data_files.hpp"
#include "platform/key_store.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qelt::host {

// The sealed session token. Calls run on the main thread (the token commands), never overlapping.
class SessionVault {
  public:
    SessionVault(DataFolder folder, platform::KeyStore& keys, LogSink& log = stderr_log())
        : folder_(std::move(folder)), keys_(keys), log_(log) {}

    // The stored token trimmed of white space, or none. A file that cannot be unsealed is kept
    // as it is: a passing fault must not lose the sign-in.
    std::optional<std::string> read_session_token();
    // Seals and stores the token as given; "нет папки данных" without a data folder.
    Status write_session_token(std::string_view token);
    // Forgets the token and the granted project-folder list. Never fails.
    void clear_session_files();

    // Sealing, exposed for tests: the sealed form starts with a version tag.
    std::optional<std::string> seal(std::string_view plain);
    std::optional<std::string> unseal(std::string_view sealed);
    static bool looks_sealed(std::string_view bytes);

  private:
    std::optional<std::string> key();

    DataFolder folder_;
    platform::KeyStore& keys_;
    LogSink& log_;
    std::optional<std::string> key_;
};

} // namespace qelt::host
