#pragma once

// Where the per-user key that seals the session token lives. The Linux backend keeps it in the
// Secret Service when one answers; the in-memory backend keeps it in a field.

#include <optional>
#include <string>

namespace qelt::platform {

class KeyStore {
  public:
    virtual ~KeyStore() = default;
    // The stored key, or none when the store has none or does not answer. Any thread.
    virtual std::optional<std::string> lookup() = 0;
    // Stores the key; false when the store does not answer. Any thread.
    virtual bool store(const std::string& key) = 0;
};

// A store that never answers: the key then lives in a 0600 file in the data folder.
class NoKeyStore final : public KeyStore {
  public:
    std::optional<std::string> lookup() override { return std::nullopt; }
    bool store(const std::string&) override { return false; }
};

} // namespace qelt::platform
