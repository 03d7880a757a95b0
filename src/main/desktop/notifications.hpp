#pragma once

// Notification ids, the click requests they carry, and the first-close hint.

#include "base/log.hpp"
#include "main/storage/data_files.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qelt::host {

struct ClickRequest {
    std::string action;
    std::optional<std::string> arg;
    bool operator==(const ClickRequest&) const = default;
};

// Process-wide: the id counter and the map from id to click request. Thread-safe.
class NotificationBook {
  public:
    // The next id: (counter before the increment mod 2000000000) + 1; the first is 1.
    std::uint32_t next_id();
    // Stores a click request; a map that holds more than 200 entries is emptied first.
    void remember(std::uint32_t id, ClickRequest request);
    // The request of a clicked notification; entries stay after a click.
    std::optional<ClickRequest> lookup(std::uint32_t id) const;
    std::size_t size() const;

  private:
    std::atomic<std::uint64_t> counter_{0};
    mutable std::mutex mutex_;
    std::map<std::uint32_t, ClickRequest> actions_;
};

inline constexpr std::string_view tray_hint_title = "Квелт работает в фоне";

// The hint's body, with the quick-question shortcut when there is one.
std::string tray_hint_body(std::string_view quick_label);

// Marks the hint as shown and answers true the first time for this data folder; false when it
// was shown before or there is no data folder.
bool claim_tray_hint(const DataFolder& folder, LogSink& log);

} // namespace qelt::host
