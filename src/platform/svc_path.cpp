// The path service: the program's well-known folders and lexical path operations.

#include "platform/services_impl.hpp"

namespace qelt::platform {

namespace {

// "/a/b/" and "/a/b" name the same thing.
fs::path without_trailing_slash(fs::path p) {
    // An empty filename means the path ends in a separator, so "/a/b/" steps up to "/a/b". The
    // has_relative_path test stops at the root: the parent of "/" is "/" itself, and without the
    // test the loop would never end.
    while (p.has_relative_path() && p.filename().empty())
        p = p.parent_path();
    return p;
}

// Appends with `/=`, so an absolute part discards everything before it: ["/a", "b"] gives "/a/b",
// but ["/a", "/b"] gives "/b". An empty list gives an empty path, which the callers must handle.
Result<fs::path> joined(const Json& args) {
    const auto it = args.find("paths");
    if (it == args.end() || !it->is_array())
        return fail("missing argument: paths");
    fs::path out;
    for (const auto& part : *it) {
        if (!part.is_string())
            return fail("bad argument: paths");
        out /= part.get<std::string>();
    }
    return out;
}

} // namespace

void add_path_ops(PluginServices::State& state) {
    auto& ops = state.ops;
    const auto& f = state.options.folders;
    // Each handler keeps its own copy of the folder, taken at registration.
    auto folder = [](fs::path p) {
        return [p = std::move(p)](const Caller&, Json&, Reply& reply) { reply(Json(p.string())); };
    };
    ops["path|temp_dir"] = folder(f.temp);
    ops["path|home_dir"] = folder(f.home);
    ops["path|app_data_dir"] = folder(f.data);
    ops["path|app_local_data_dir"] = folder(f.data);
    ops["path|app_config_dir"] = folder(f.config);
    ops["path|app_cache_dir"] = folder(f.cache);
    ops["path|app_log_dir"] = folder(f.log);

    // {path} -> text, lexically.
    auto lexical = [](auto body) {
        return [body](const Caller&, Json& args, Reply& reply) {
            auto path = text_arg(args, "path");
            if (!path)
                return reply(fail(path.error()));
            reply(body(fs::path(*path)));
        };
    };
    ops["path|basename"] = lexical(
        [](const fs::path& p) -> Result<Json> { return without_trailing_slash(p).filename().string(); });
    ops["path|dirname"] = lexical([](const fs::path& p) -> Result<Json> {
        // A bare name such as "b" has no parent and answers "."; the root is its own parent and
        // stays "/".
        auto parent = without_trailing_slash(p).parent_path();
        return parent.empty() ? std::string(".") : parent.string();
    });
    ops["path|extname"] = lexical([](const fs::path& p) -> Result<Json> {
        auto ext = without_trailing_slash(p).filename().extension().string();
        // Drops the dot: "x.tar.gz" gives "gz". A name such as ".profile" has no extension, and
        // the empty case must be caught because substr(1) throws on an empty string.
        return ext.empty() ? ext : ext.substr(1);
    });
    ops["path|normalize"] = lexical([](const fs::path& p) -> Result<Json> {
        auto out = without_trailing_slash(p.lexically_normal());
        return out.empty() ? std::string(".") : out.string();
    });
    ops["path|is_absolute"] = lexical([](const fs::path& p) -> Result<Json> { return p.is_absolute(); });
    ops["path|join"] = [](const Caller&, Json& args, Reply& reply) {
        auto p = joined(args);
        if (!p)
            return reply(fail(p.error()));
        // Unlike normalize, a trailing separator survives here: ["a", "b/"] gives "a/b/".
        auto out = p->lexically_normal();
        reply(Json(out.empty() ? std::string(".") : out.string()));
    };
    ops["path|resolve"] = [](const Caller&, Json& args, Reply& reply) {
        auto p = joined(args);
        if (!p)
            return reply(fail(p.error()));
        std::error_code ec;
        // Should the current folder be unavailable, current_path(ec) is empty and the answer stays
        // relative instead of throwing.
        auto out = p->is_absolute() ? *p : fs::current_path(ec) / *p;
        reply(Json(without_trailing_slash(out.lexically_normal()).string()));
    };
}

} // namespace qelt::platform
