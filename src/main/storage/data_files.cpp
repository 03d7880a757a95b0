/*
 * Finds the data folder and reads, edits and writes the small files in it; a missing folder or a
 * damaged list gives an empty result, not an error.
 */
#include "main/storage/data_files.hpp"

#include "base/files.hpp"
#include "config/app_config.hpp"

#include <cstdlib>
#include <nlohmann/json.hpp>

namespace qelt::host {

std::optional<fs::path> DataFolder::file(std::string_view name) const {
    if (!dir) {
        return std::nullopt;
    }
    return *dir / name;
}

DataFolder resolve_data_folder() {
    if (auto data = xdg_folder(XdgFolder::data)) {
        return {*data / config::identifier};
    }
    return {};
}

Status write_data_file(const fs::path& path, std::string_view bytes, fs::perms mode) {
    return write_file_atomic(path, bytes, {.mode = mode, .make_parents = true});
}

std::vector<std::string> read_folders(const DataFolder& folder) {
    auto path = folder.folders_path();
    if (!path) {
        return {};
    }
    auto text = read_file(*path);
    if (!text) {
        return {};
    }
    auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_array()) {
        return {};
    }
    std::vector<std::string> out;
    for (const auto& item : doc) {
        // One entry that is not a text discards the whole list, not just that entry.
        if (!item.is_string()) {
            return {};
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::vector<std::string> push_project_folder(std::vector<std::string> list, const std::string& picked) {
    std::erase(list, picked);
    // With the old copy erased first, a repeated pick moves to the front; a new pick on a full
    // list makes 51 entries and the last is dropped.
    list.insert(list.begin(), picked);
    if (list.size() > 50) {
        list.resize(50);
    }
    return list;
}

std::string folders_json(const std::vector<std::string>& list) {
    // The replace handler turns invalid UTF-8 bytes in a path into U+FFFD, where the default would
    // throw.
    return nlohmann::json(list).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace qelt::host
