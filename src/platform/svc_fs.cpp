// The file-system service: whole-file reads and writes, folders and metadata, each on a path that
// the file-system scope allows, and on that path's canonical form.

#include "platform/http_client.hpp"
#include "platform/services_impl.hpp"
#include "platform/svc_files.hpp"

#include <chrono>
#include <sys/stat.h>

namespace qelt::platform {

namespace {

// Files larger than this are not read into a page (the pages' own limit is 200 MiB).
constexpr std::uint64_t read_limit = 256u << 20;

// Text for a JSON reply: file contents and names are not always UTF-8.
std::string as_text(std::string_view bytes) {
    return http::decode_text(bytes, "text/plain; charset=utf-8");
}

std::string error_text(const std::error_code& ec, const fs::path& path) {
    return ec.message() + ": " + path.string();
}

// Size, type and time come from the canonical path, so they describe a link's target. Whether it
// is a link can be told only from the path as given, since links are already resolved in the
// canonical one. Null means that the target could not be examined.
Json stat_json(const fs::path& given, const fs::path& canonical) {
    struct stat info {};
    if (::stat(canonical.c_str(), &info) != 0)
        return nullptr;
    struct stat link {};
    const bool is_link = ::lstat(given.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    // Whole milliseconds: 12 s and 345678901 ns give 12000 + 345 = 12345. The cast makes the
    // multiplication 64-bit.
    const auto mtime_ms =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
    return Json{{"size", static_cast<std::uint64_t>(info.st_size)},
                {"isFile", S_ISREG(info.st_mode)},
                {"isDirectory", S_ISDIR(info.st_mode)},
                {"isSymlink", is_link},
                {"mtime", mtime_ms}};
}

} // namespace

void add_fs_ops(PluginServices::State& state) {
    auto& ops = state.ops;
    // Every operation takes {path}, checks it, and runs on the I/O pool with the canonical path.
    auto scoped = [&state](auto body) {
        // The argument and scope checks run in the caller's thread, so a refused path never
        // reaches the pool. The task owns copies of the paths and the moved arguments, because the
        // references passed in here may be gone when it runs.
        return [&state, body](const Caller&, Json& args, Reply& reply) {
            auto given = text_arg(args, "path");
            if (!given)
                return reply(fail(given.error()));
            auto path = state.fs_scope.check(*given);
            if (!path)
                return reply(fail(path.error()));
            state.on_io(std::move(reply), [body, given = fs::path(*given), path = *path,
                                           args = std::move(args)] { return body(given, path, args); });
        };
    };

    ops["fs|exists"] = scoped([](const fs::path&, const fs::path& path, const Json&) -> Result<Json> {
        std::error_code ec;
        // An error while looking counts as "does not exist" and is not reported.
        return fs::exists(path, ec);
    });
    ops["fs|mkdir"] = scoped([](const fs::path&, const fs::path& path, const Json& args) -> Result<Json> {
        std::error_code ec;
        // A folder that already exists is no error in either branch. Without `recursive` a missing
        // parent is one.
        if (bool_arg(args, "recursive", false))
            fs::create_directories(path, ec);
        else
            fs::create_directory(path, ec);
        if (ec)
            return fail(error_text(ec, path));
        return nullptr;
    });
    ops["fs|read_dir"] = scoped([](const fs::path&, const fs::path& path, const Json&) -> Result<Json> {
        std::error_code ec;
        Json out = Json::array();
        // A failed open or step sets `ec`, which ends the loop; the check after it then drops the
        // partial list and reports the error.
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code entry_ec;
            // `status` follows links, so a link to a folder has both isDirectory and isSymlink
            // true, and a dangling link has only isSymlink true. The separate error code keeps one
            // unreadable entry from ending the listing.
            const auto status = it->status(entry_ec);
            out.push_back(Json{{"name", as_text(it->path().filename().string())},
                               {"isDirectory", fs::is_directory(status)},
                               {"isFile", fs::is_regular_file(status)},
                               {"isSymlink", it->is_symlink(entry_ec)}});
        }
        if (ec)
            return fail(error_text(ec, path));
        return out;
    });
    ops["fs|read_file"] = scoped([](const fs::path&, const fs::path& path, const Json&) -> Result<Json> {
        auto bytes = read_whole_file(path, read_limit);
        if (!bytes)
            return fail(bytes.error());
        // JSON strings cannot carry arbitrary bytes, hence base64; `fs|write_file` expects the
        // same form.
        return base64_encode(*bytes);
    });
    ops["fs|read_text_file"] = scoped([](const fs::path&, const fs::path& path, const Json&) -> Result<Json> {
        auto bytes = read_whole_file(path, read_limit);
        if (!bytes)
            return fail(bytes.error());
        return as_text(*bytes);
    });
    ops["fs|read_text_file_lines"] =
        scoped([](const fs::path&, const fs::path& path, const Json&) -> Result<Json> {
            auto bytes = read_whole_file(path, read_limit);
            if (!bytes)
                return fail(bytes.error());
            const auto text = as_text(*bytes);
            Json lines = Json::array();
            std::size_t start = 0;
            // "a\r\nb\n" gives ["a", "b"]: the first line ends at 2 and loses its \r, the second
            // runs from 3 to 4, and start = 5 ends the loop. So a final newline adds no empty
            // line, an empty line in the middle is kept, and an empty file gives [].
            while (start < text.size()) {
                auto end = text.find('\n', start);
                if (end == std::string::npos)
                    end = text.size();
                auto line = std::string_view(text).substr(start, end - start);
                if (line.ends_with('\r'))
                    line.remove_suffix(1);
                lines.push_back(std::string(line));
                start = end + 1;
            }
            return lines;
        });
    ops["fs|stat"] = scoped([](const fs::path& given, const fs::path& path, const Json&) -> Result<Json> {
        auto info = stat_json(given, path);
        if (info.is_null())
            return fail("not found: " + given.string());
        return info;
    });
    ops["fs|write_file"] =
        scoped([](const fs::path&, const fs::path& path, const Json& args) -> Result<Json> {
            auto data = text_arg(args, "data");
            if (!data)
                return fail(data.error());
            // Decoded before the file is opened, so bad data leaves an existing file as it was.
            auto bytes = base64_decode(*data);
            if (!bytes)
                return fail("bad argument: data");
            if (auto written = write_whole_file(path, *bytes, bool_arg(args, "append")); !written)
                return fail(written.error());
            return nullptr;
        });
    ops["fs|write_text_file"] =
        scoped([](const fs::path&, const fs::path& path, const Json& args) -> Result<Json> {
            auto text = text_arg(args, "text");
            if (!text)
                return fail(text.error());
            if (auto written = write_whole_file(path, *text, bool_arg(args, "append")); !written)
                return fail(written.error());
            return nullptr;
        });
}

} // namespace qelt::platform
