#pragma once

// The key-value store of the pages: JSON object files in the data folder ("cache.json"), each held
// once in memory and shared by every window that loads it, written back `save_delay` after the
// latest change by an atomic write. Time comes from the timer service, so tests drive it with a
// fake clock.
//
// Thread-safe. The save itself runs through `run_io` (the I/O pool; tests run it in place).

#include "base/log.hpp"
#include "base/main_thread.hpp"
#include "base/result.hpp"
#include "base/timers.hpp"
#include "platform/glob.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace qelt::platform {

namespace fs = std::filesystem;

class StoreFile : public std::enable_shared_from_this<StoreFile> {
  public:
    using RunIo = std::function<void(Task)>;
    StoreFile(fs::path path, nlohmann::json defaults, Duration save_delay, TimerService& timers, RunIo run_io,
              LogSink& log = stderr_log());

    // Reads the file; a missing or unreadable file, or one that is not a JSON object, gives the
    // defaults (the file is left as it is until the next change).
    void reload();

    std::optional<nlohmann::json> get(const std::string& key) const;
    void set(const std::string& key, nlohmann::json value);
    bool erase(const std::string& key);
    bool has(const std::string& key) const;
    nlohmann::json snapshot() const; // the whole object
    void clear();
    void reset(); // back to the defaults
    // Writes now when something changed since the last write.
    Status save();

    const fs::path& path() const { return path_; }

  private:
    void changed(); // under mutex_
    void schedule(std::uint64_t generation);

    const fs::path path_;
    const nlohmann::json defaults_;
    const Duration save_delay_;
    TimerService& timers_;
    RunIo run_io_;
    LogSink& log_;

    mutable std::mutex mutex_;
    nlohmann::json data_;
    std::uint64_t generation_ = 0; // changes so far
    std::uint64_t saved_ = 0;      // the generation last written
    std::mutex save_mutex_;        // one write at a time, in change order
};

// The open stores, by resource id, and their files, by path.
class StoreRegistry {
  public:
    StoreRegistry(fs::path data_dir, const PathScope& scope, TimerService& timers, StoreFile::RunIo run_io,
                  LogSink& log = stderr_log());

    // Opens the file by its plain name in the data folder ("cache.json"); the same file loaded
    // again is the same store. Names with a folder, a leading dot, or other than *.json are
    // refused, as are files the file-system scope denies.
    Result<std::uint64_t> load(std::string_view file, nlohmann::json defaults, Duration save_delay);
    std::shared_ptr<StoreFile> find(std::uint64_t rid) const;
    void flush();

  private:
    const fs::path data_dir_;
    const PathScope& scope_;
    TimerService& timers_;
    StoreFile::RunIo run_io_;
    LogSink& log_;
    mutable std::mutex mutex_;
    std::map<fs::path, std::shared_ptr<StoreFile>> files_;
    std::map<std::uint64_t, std::shared_ptr<StoreFile>> rids_;
    std::uint64_t next_rid_ = 1;
};

} // namespace qelt::platform
