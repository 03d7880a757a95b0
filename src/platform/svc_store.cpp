/*
 * Keeps JSON objects in memory for the pages and writes them to files some time after they change.
 * A page loads a store by file name and gets a rid; later operations look the store up by that rid
 * and work on the shared copy in memory. Each change raises a generation number and starts a
 * timer, and the timer for the latest generation hands the write to `run_io_`. Comparing the saved
 * generation with the current one tells whether anything is left to write. Where a save needs both
 * locks, `save_mutex_` is taken before `mutex_`.
 */
#include "platform/svc_store.hpp"

#include "base/files.hpp"
#include "platform/services_impl.hpp"
#include "platform/svc_files.hpp"

namespace qelt::platform {

namespace {

constexpr std::uint64_t store_size_limit = 256u << 20;

// The shortest name that passes has one character before the ending, as in "a.json". Separators
// are not among the accepted characters, so the file lies directly in the data folder.
bool plain_json_name(std::string_view name) {
    if (name.size() < 6 || name.size() > 128 || name.front() == '.' || !name.ends_with(".json"))
        return false;
    for (char c : name) {
        // isalnum is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes; hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            return false;
    }
    return true;
}

} // namespace

// Nothing is read from disk here: the store holds the defaults until `reload` runs. It must be
// owned by a shared_ptr, since `schedule` uses weak_from_this.
StoreFile::StoreFile(fs::path path, nlohmann::json defaults, Duration save_delay, TimerService& timers,
                     RunIo run_io, LogSink& log)
    : path_(std::move(path)), defaults_(std::move(defaults)), save_delay_(save_delay), timers_(timers),
      run_io_(std::move(run_io)), log_(log), data_(defaults_) {}

// Replaces the whole content and drops unsaved changes. A file that can't be read, doesn't parse
// or isn't an object leaves the defaults. The two are not merged: defaults {"a":1} with a file
// {"b":2} give {"b":2}. The file is read before the lock is taken, so readers don't wait for the
// disk.
void StoreFile::reload() {
    nlohmann::json loaded = defaults_;
    if (auto bytes = read_whole_file(path_, store_size_limit)) {
        auto parsed = nlohmann::json::parse(*bytes, nullptr, false);
        if (parsed.is_object())
            loaded = std::move(parsed);
    }
    std::lock_guard hold(mutex_);
    data_ = std::move(loaded);
    // Marks the loaded content as saved, so a timer still pending from an earlier change finds
    // nothing to write.
    saved_ = generation_;
}

std::optional<nlohmann::json> StoreFile::get(const std::string& key) const {
    std::lock_guard hold(mutex_);
    const auto it = data_.find(key);
    if (it == data_.end())
        return std::nullopt;
    return *it;
}

bool StoreFile::has(const std::string& key) const {
    std::lock_guard hold(mutex_);
    return data_.contains(key);
}

nlohmann::json StoreFile::snapshot() const {
    std::lock_guard hold(mutex_);
    return data_;
}

void StoreFile::set(const std::string& key, nlohmann::json value) {
    std::lock_guard hold(mutex_);
    data_[key] = std::move(value);
    changed();
}

bool StoreFile::erase(const std::string& key) {
    std::lock_guard hold(mutex_);
    // Erasing an absent key is no change and schedules no save.
    if (data_.erase(key) == 0)
        return false;
    changed();
    return true;
}

void StoreFile::clear() {
    std::lock_guard hold(mutex_);
    data_ = nlohmann::json::object();
    changed();
}

void StoreFile::reset() {
    std::lock_guard hold(mutex_);
    data_ = defaults_;
    changed();
}

// The caller must hold `mutex_`, which guards both the content and its generation.
void StoreFile::changed() {
    ++generation_;
    schedule(generation_);
}

// Every change schedules a save for its own generation; when the timer fires, only the latest
// change's save writes. So the file is written `save_delay_` after the latest change, and no timer
// is ever cancelled while the store's lock is held.
void StoreFile::schedule(std::uint64_t generation) {
    // A weak pointer, so a pending timer doesn't keep the store alive.
    std::weak_ptr<StoreFile> weak = weak_from_this();
    timers_.after(save_delay_, [weak, generation] {
        auto self = weak.lock();
        if (!self)
            return;
        {
            std::lock_guard hold(self->mutex_);
            // With a delay of 800 ms and changes at 0 ms (generation 5) and 200 ms (generation 6),
            // the first timer fires at 800, sees 6 and gives up; the second fires at 1000 and
            // saves.
            if (self->generation_ != generation)
                return;
        }
        // Called after the lock is released, because `save` takes `mutex_` itself. The task holds
        // a strong pointer, so the store lives until the write is over.
        self->run_io_([self] {
            log_failure(self->log_, "[store] " + self->path_.filename().string() + " not saved",
                        self->save());
        });
    });
}

Status StoreFile::save() {
    // Held through the whole write, so two saves can't overlap and leave an older text on disk
    // after a newer one.
    std::lock_guard writing(save_mutex_);
    std::string text;
    std::uint64_t generation;
    {
        std::lock_guard hold(mutex_);
        if (saved_ == generation_)
            return {};
        // Text and generation are taken under one lock so that they match; the write then runs
        // without it, and pages can go on reading and changing. After a failed write `saved_`
        // stays behind, so a later save tries again.
        text = data_.dump();
        generation = generation_;
    }
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
    if (auto written = write_file_atomic(path_, text); !written)
        return written;
    std::lock_guard hold(mutex_);
    // A change made during the write has a higher generation and stays unsaved. The maximum
    // matters when `reload` moved `saved_` ahead meanwhile: it must not go back.
    saved_ = std::max(saved_, generation);
    return {};
}

StoreRegistry::StoreRegistry(fs::path data_dir, const PathScope& scope, TimerService& timers,
                             StoreFile::RunIo run_io, LogSink& log)
    : data_dir_(std::move(data_dir)), scope_(scope), timers_(timers), run_io_(std::move(run_io)), log_(log) {}

// One StoreFile exists per checked path, and loading it again gives a new rid for the same store.
// The defaults and delay of such a later call are ignored.
Result<std::uint64_t> StoreRegistry::load(std::string_view file, nlohmann::json defaults,
                                          Duration save_delay) {
    if (!plain_json_name(file))
        return fail("store file not allowed: " + std::string(file));
    auto path = scope_.check((data_dir_ / file).string());
    if (!path)
        return fail(path.error());
    if (!defaults.is_object())
        defaults = nlohmann::json::object();
    std::shared_ptr<StoreFile> store;
    bool fresh = false;
    {
        std::lock_guard hold(mutex_);
        auto& slot = files_[*path];
        if (!slot) {
            slot =
                std::make_shared<StoreFile>(*path, std::move(defaults), save_delay, timers_, run_io_, log_);
            fresh = true;
        }
        store = slot;
    }
    // Only the call that created the store reads the file, and outside the registry lock, so other
    // stores stay reachable during the read.
    if (fresh)
        store->reload();
    std::lock_guard hold(mutex_);
    const auto rid = next_rid_++;
    rids_[rid] = store;
    return rid;
}

std::shared_ptr<StoreFile> StoreRegistry::find(std::uint64_t rid) const {
    std::lock_guard hold(mutex_);
    const auto it = rids_.find(rid);
    return it == rids_.end() ? nullptr : it->second;
}

void StoreRegistry::flush() {
    std::vector<std::shared_ptr<StoreFile>> all;
    {
        // The list is copied so that the registry isn't locked during the writes. Stores without
        // unsaved changes return from `save` at once.
        std::lock_guard hold(mutex_);
        for (const auto& [path, store] : files_)
            all.push_back(store);
    }
    for (const auto& store : all) {
        log_failure(log_, "[store] " + store->path().filename().string() + " not saved", store->save());
    }
}

// The page operations.
void add_store_ops(PluginServices::State& state) {
    auto& ops = state.ops;
    StoreRegistry& stores = *state.stores;
    // Every operation but load names its store by rid.
    auto with_store = [&stores](auto body) {
        // These bodies work in memory and answer directly; load, reload and save touch the disk
        // and go through `on_io`.
        return [&stores, body](const Caller&, Json& args, Reply& reply) {
            auto rid = rid_arg(args);
            if (!rid)
                return reply(fail(rid.error()));
            auto store = stores.find(*rid);
            if (!store)
                return reply(fail("unknown store"));
            reply(body(*store, args));
        };
    };
    ops["store|load"] = [&state](const Caller&, Json& args, Reply& reply) {
        auto file = text_arg(args, "file");
        if (!file)
            return reply(fail(file.error()));
        auto delay = std::chrono::milliseconds(800);
        // Capped at one minute: 90000 becomes 60000. A negative number, a fraction or a string
        // keeps the 800 ms.
        if (const auto it = args.find("autoSaveMs"); it != args.end() && it->is_number_unsigned())
            delay = std::chrono::milliseconds(std::min<std::uint64_t>(it->get<std::uint64_t>(), 60'000));
        Json defaults = args.value("defaults", Json::object());
        state.on_io(std::move(reply), [&state, file = *file, defaults, delay]() -> Result<Json> {
            auto rid = state.stores->load(file, defaults, delay);
            if (!rid)
                return fail(rid.error());
            return Json{{"rid", *rid}};
        });
    };
    ops["store|get"] = with_store([](StoreFile& s, const Json& args) -> Result<Json> {
        auto key = text_arg(args, "key");
        if (!key)
            return fail(key.error());
        auto value = s.get(*key);
        // Moved into the answer: a braced list would copy the value once more.
        Json out = Json::array();
        // The second element tells a stored null, [null, true], from an absent key, [null, false].
        out.push_back(value ? std::move(*value) : Json(nullptr));
        out.push_back(value.has_value());
        return out;
    });
    ops["store|has"] = with_store([](StoreFile& s, const Json& args) -> Result<Json> {
        auto key = text_arg(args, "key");
        if (!key)
            return fail(key.error());
        return s.has(*key);
    });
    ops["store|set"] = with_store([](StoreFile& s, const Json& args) -> Result<Json> {
        auto key = text_arg(args, "key");
        if (!key)
            return fail(key.error());
        // A call without "value" stores null under the key.
        s.set(*key, args.value("value", Json()));
        return nullptr;
    });
    ops["store|delete"] = with_store([](StoreFile& s, const Json& args) -> Result<Json> {
        auto key = text_arg(args, "key");
        if (!key)
            return fail(key.error());
        return s.erase(*key);
    });
    ops["store|keys"] = with_store([](StoreFile& s, const Json&) -> Result<Json> {
        Json out = Json::array();
        // The copy needs a name: items() only refers to the object, and a temporary could be gone
        // before the loop runs.
        const auto all = s.snapshot();
        for (const auto& [key, value] : all.items())
            out.push_back(key);
        return out;
    });
    ops["store|values"] = with_store([](StoreFile& s, const Json&) -> Result<Json> {
        Json out = Json::array();
        const auto all = s.snapshot();
        for (const auto& [key, value] : all.items())
            out.push_back(value);
        return out;
    });
    ops["store|entries"] = with_store([](StoreFile& s, const Json&) -> Result<Json> {
        Json out = Json::array();
        const auto all = s.snapshot();
        for (const auto& [key, value] : all.items())
            out.push_back(Json::array({key, value}));
        return out;
    });
    ops["store|length"] =
        with_store([](StoreFile& s, const Json&) -> Result<Json> { return s.snapshot().size(); });
    ops["store|clear"] = with_store([](StoreFile& s, const Json&) -> Result<Json> {
        s.clear();
        return nullptr;
    });
    ops["store|reset"] = with_store([](StoreFile& s, const Json&) -> Result<Json> {
        s.reset();
        return nullptr;
    });
    ops["store|reload"] = [&state](const Caller&, Json& args, Reply& reply) {
        auto rid = rid_arg(args);
        // A missing or malformed rid gets the same answer as an unknown one.
        auto store = rid ? state.stores->find(*rid) : nullptr;
        if (!store)
            return reply(fail("unknown store"));
        state.on_io(std::move(reply), [store]() -> Result<Json> {
            store->reload();
            return nullptr;
        });
    };
    ops["store|save"] = [&state](const Caller&, Json& args, Reply& reply) {
        auto rid = rid_arg(args);
        auto store = rid ? state.stores->find(*rid) : nullptr;
        if (!store)
            return reply(fail("unknown store"));
        state.on_io(std::move(reply), [store]() -> Result<Json> {
            // Writes now instead of waiting for the timer, which then finds nothing left to do
            // unless the store changed again.
            if (auto saved = store->save(); !saved)
                return fail(saved.error());
            return nullptr;
        });
    };
}

} // namespace qelt::platform
