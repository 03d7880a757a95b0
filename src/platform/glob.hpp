#pragma once

// Path and URL scopes of the platform services: our own glob matcher over canonical paths, allow
// and deny lists where a deny entry always wins, and folders and files granted at run time.
//
// Glob rules (one pattern component against one path component, or "**" against any number of
// components, none included):
//   "*"  any run of characters within a component, the empty run included
//   "?"  exactly one character
//   "**" as a whole component: zero or more components
// Every other character matches itself. Names beginning with a dot are matched by the wildcards
// like any other name.
//
// Paths are checked in canonical form: absolute, ".", ".." and repeated slashes resolved, and the
// symbolic links of the longest part that exists resolved. The operation then runs on that
// canonical path, so what was checked is what is opened. A pattern's literal part (the components
// before the first one with a wildcard) is canonicalised the same way, so a data folder reached
// through a linked home folder still matches.
//
// `PathScope` is thread-safe (run-time grants come from the main thread while checks run on
// workers). The rest are pure functions and immutable values; any thread.

#include "base/result.hpp"
#include "base/url/url.hpp"
#include "config/capability.hpp"

#include <filesystem>
#include <map>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qelt::platform {

namespace fs = std::filesystem;

// One component against a component pattern with "*" and "?".
bool glob_match_component(std::string_view pattern, std::string_view name);
// Components against pattern components, "**" included.
bool glob_match_components(std::span<const std::string> pattern, std::span<const std::string> path);

// The canonical form of an absolute path (see above). Relative or empty paths fail.
Result<fs::path> canonical_path(std::string_view path);

// Scope variables: "$NAME" -> its folders. A variable with several folders expands a pattern once
// per folder; a variable without any drops the pattern.
using ScopeVariables = std::map<std::string, std::vector<fs::path>, std::less<>>;
std::vector<std::string> expand_pattern(std::string_view pattern, const ScopeVariables& vars);

class PathPattern {
  public:
    // An absolute pattern after expansion. Fails on a relative pattern or one that a variable was
    // left in.
    static Result<PathPattern> parse(std::string_view pattern);
    // Exactly this path.
    static Result<PathPattern> exact(const fs::path& path);
    // This folder and everything below it.
    static Result<PathPattern> tree(const fs::path& folder);

    bool matches(const fs::path& canonical) const;
    std::string text() const; // for messages and tests

  private:
    std::vector<std::string> base_; // canonical literal components
    std::vector<std::string> tail_; // glob components
};

class PathScope {
  public:
    PathScope() = default;
    PathScope(std::vector<PathPattern> allow, std::vector<PathPattern> deny);
    // Moving is for building a scope before anyone else sees it; it does not lock `other`.
    PathScope(PathScope&& other) noexcept;
    PathScope& operator=(PathScope&& other) noexcept;
    // Expands and parses the patterns; a malformed built-in pattern is an error.
    static Result<PathScope> from_patterns(const config::ScopePatterns& patterns, const ScopeVariables& vars);

    // Grants a folder with everything below it / one file. Fails when the path is not absolute.
    Status allow_tree(const fs::path& folder);
    Status allow_file(const fs::path& file);

    // The canonical path when some allow entry matches it and no deny entry does; else
    // "forbidden path: <path as given>". The deny entries are asked of the path as written too, so
    // that a link cannot lead to a denied path under another name, nor a denied name to elsewhere.
    Result<fs::path> check(std::string_view path) const;
    bool allows(const fs::path& canonical) const;

  private:
    bool denied(const fs::path& path) const; // with the lock held

    mutable std::shared_mutex mutex_;
    std::vector<PathPattern> allow_;
    std::vector<PathPattern> deny_;
    std::vector<fs::path> hidden_roots_;   // canonical
    std::vector<PathPattern> hidden_kept_; // trees
};

// URL patterns "scheme://host[:port]/path" where host may be "*" and a path "/*" (or none) takes any
// path. A named host matches on the pattern's port only (":*": any; none: the scheme's default).
class UrlScope {
  public:
    static Result<UrlScope> parse(std::span<const std::string> patterns);
    bool allows(const url::Url& address) const;
    bool allows(std::string_view address) const;

  private:
    struct Entry {
        std::string scheme;
        std::string host; // "*": any
        // ":<port>" in the pattern: that port only; ":*": any; none: the scheme's default port only
        // (for "*" hosts, any port).
        std::optional<std::uint16_t> port;
        bool any_port = false;
        std::string path; // "" or "/*": any, else exact
    };
    std::vector<Entry> entries_;
};

} // namespace qelt::platform
