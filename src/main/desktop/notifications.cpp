/*
 * Hands out notification ids, keeps the click request stored under each id, and words and claims
 * the tray hint. The request map is used under the mutex, while the id counter is atomic and needs
 * no lock.
 */
#include "main/desktop/notifications.hpp"

#include <system_error>

namespace qelt::host {

std::uint32_t NotificationBook::next_id() {
    auto before = counter_.fetch_add(1, std::memory_order_relaxed);
    // Keeps ids within 1 to 2000000000, so 0 is never given: a count of 1999999999 yields
    // 2000000000, and the next yields 1.
    return static_cast<std::uint32_t>(before % 2000000000u) + 1;
}

void NotificationBook::remember(std::uint32_t id, ClickRequest request) {
    std::lock_guard lock(mutex_);
    // Tested before the insert, so the map can reach 201 entries; the next call empties it and
    // older ids then find nothing.
    if (actions_.size() > 200) {
        actions_.clear();
    }
    actions_[id] = std::move(request);
}

std::optional<ClickRequest> NotificationBook::lookup(std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    auto it = actions_.find(id);
    if (it == actions_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::size_t NotificationBook::size() const {
    std::lock_guard lock(mutex_);
    return actions_.size();
}

std::string tray_hint_body(std::string_view quick_label) {
    const std::string where = "в трее, у часов";
    if (quick_label.empty()) {
        return "Значок Квелт - " + where + ". Выйти - через его меню.";
    }
    return "Значок Квелт - " + where + ", быстрый вопрос - " + std::string(quick_label) +
           ". Выйти - через меню значка.";
}

bool claim_tray_hint(const DataFolder& folder, LogSink& log) {
    auto path = folder.tray_hint_path();
    if (!path) {
        return false;
    }
    std::error_code ec;
    // The link itself is checked, so even a dangling one counts as already claimed.
    if (fs::exists(fs::symlink_status(*path, ec))) {
        return false;
    }
    // A failed write only means the hint may come again at the next close.
    log_failure(log, "[notify] tray-hint not written", write_data_file(*path, "1"));
    return true;
}

} // namespace qelt::host
