/*
 * Finds the 32x32 PNG in the embedded icon table and unpacks it; a missing or undecodable entry
 * gives none.
 */
#include "config/app_icon.hpp"

#include "config/embedded.hpp"

namespace qelt::config {
namespace generated {
extern const EmbeddedTable icons;
}

std::optional<std::string> app_icon_png() {
    const auto* entry = find_entry(generated::icons, "/32x32.png");
    if (entry == nullptr)
        return std::nullopt;
    return decode(*entry);
}

} // namespace qelt::config
