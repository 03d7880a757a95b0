/*
 * Decides whether a path or URL lies within a configured scope. Pattern texts have their variables
 * expanded and are then split into a literal base, resolved through the file system once, and a
 * tail of wildcards matched step by step. PathScope::check() resolves the asked path the same way
 * before comparing, so both sides are in canonical form. Denials win over permissions, and what no
 * pattern allows is refused. Rules can be added while other threads check, under a shared mutex.
 * URL scopes are separate and compare scheme, host, port and path.
 */
#include "platform/glob.hpp"

#include <charconv>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <system_error>

namespace qelt::platform {

namespace {

// Leaves out the root and the empty last part that a trailing slash makes: "/a/b/" gives "a" and
// "b".
std::vector<std::string> components_of(const fs::path& path) {
    std::vector<std::string> out;
    for (const auto& part : path.relative_path()) {
        const auto text = part.string();
        if (!text.empty())
            out.push_back(text);
    }
    return out;
}

bool has_wildcard(std::string_view component) {
    return component.find_first_of("*?") != std::string_view::npos;
}

} // namespace

// On a mismatch the last "*" takes one more character and matching resumes behind it. With "*ab"
// and "aab", the star first takes nothing, "a" fits, "b" fails against the second "a"; the star
// then takes one "a" and "ab" fits the rest. Going back to the last star is enough, since an
// earlier one could gain nothing by taking more.
bool glob_match_component(std::string_view pattern, std::string_view name) {
    // Iterative match with one back-tracking point: the last "*" seen.
    std::size_t p = 0, n = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so only stars, which can stand for nothing, may be left in the pattern.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool glob_match_components(std::span<const std::string> pattern, std::span<const std::string> path) {
    if (pattern.empty())
        return path.empty();
    if (pattern.front() == "**") {
        // "**" may stand for no step at all, so skipping starts at 0 and goes up to the whole
        // path. For "**", "c" against a, b, c the match comes at skip 2. This is also why a tree
        // pattern matches its own folder.
        for (std::size_t skip = 0; skip <= path.size(); ++skip) {
            if (glob_match_components(pattern.subspan(1), path.subspan(skip)))
                return true;
        }
        return false;
    }
    return !path.empty() && glob_match_component(pattern.front(), path.front()) &&
           glob_match_components(pattern.subspan(1), path.subspan(1));
}

Result<fs::path> canonical_path(std::string_view path) {
    if (path.empty() || path.front() != '/')
        return fail("not an absolute path: " + std::string(path));
    // System calls end a path at a null byte, so the path checked and the path opened would
    // differ.
    if (path.find('\0') != std::string_view::npos)
        return fail("bad path");
    std::error_code ec;
    // Links are followed in the part that exists and the rest is only tidied as text, so a file
    // that is yet to be created can be checked too.
    auto out = fs::weakly_canonical(fs::path(path), ec);
    if (ec)
        return fail(ec.message() + ": " + std::string(path));
    out = out.lexically_normal();
    // "/a/" and "/a" name one thing.
    if (out.has_relative_path() && out.filename().empty())
        out = out.parent_path();
    return out;
}

// A variable name is the run of capitals and underscores after "$". Each value is combined with
// each expansion of the rest, so two variables with 2 and 3 values give 6 patterns. An unknown
// name gives an empty list, and the pattern drops out without an error. Values are not expanded
// again.
std::vector<std::string> expand_pattern(std::string_view pattern, const ScopeVariables& vars) {
    const auto dollar = pattern.find('$');
    if (dollar == std::string_view::npos)
        return {std::string(pattern)};
    auto end = dollar + 1;
    while (end < pattern.size() &&
           (std::isupper(static_cast<unsigned char>(pattern[end])) || pattern[end] == '_'))
        ++end;
    const auto it = vars.find(pattern.substr(dollar + 1, end - dollar - 1));
    if (it == vars.end())
        return {};
    std::vector<std::string> out;
    for (const auto& value : it->second) {
        const auto head = std::string(pattern.substr(0, dollar)) + value.string();
        for (auto& rest : expand_pattern(pattern.substr(end), vars))
            out.push_back(head + rest);
    }
    return out;
}

Result<PathPattern> PathPattern::parse(std::string_view pattern) {
    if (pattern.empty() || pattern.front() != '/')
        return fail("pattern is not absolute: " + std::string(pattern));
    if (pattern.find('$') != std::string_view::npos)
        return fail("pattern keeps a variable: " + std::string(pattern));
    // Split lexically first: the literal part may not exist, and ".." in it is resolved below.
    std::vector<std::string> parts;
    std::size_t at = 1;
    while (at <= pattern.size()) {
        auto next = pattern.find('/', at);
        if (next == std::string_view::npos)
            next = pattern.size();
        // Empty pieces are skipped, so "/a//b" and "/a/b/" both give "a" and "b".
        if (next > at)
            parts.emplace_back(pattern.substr(at, next - at));
        at = next + 1;
    }
    std::size_t literal = 0;
    while (literal < parts.size() && !has_wildcard(parts[literal]))
        ++literal;
    std::string base = "/";
    for (std::size_t i = 0; i < literal; ++i)
        base += (i ? "/" : "") + parts[i];
    PathPattern out;
    out.base_ = components_of(TRY(canonical_path(base)));
    for (std::size_t i = literal; i < parts.size(); ++i) {
        // Canonical paths hold no such steps, and behind a wildcard there is no known folder to
        // resolve them against.
        if (parts[i] == "." || parts[i] == "..")
            return fail("pattern has a relative step after a wildcard: " + std::string(pattern));
        out.tail_.push_back(parts[i]);
    }
    return out;
}

// The path goes straight into the base without a search for wildcards, so a "*" in a real file
// name stands only for itself.
Result<PathPattern> PathPattern::exact(const fs::path& path) {
    PathPattern out;
    out.base_ = components_of(TRY(canonical_path(path.string())));
    return out;
}

Result<PathPattern> PathPattern::tree(const fs::path& folder) {
    auto out = exact(folder);
    if (out)
        out->tail_ = {"**"};
    return out;
}

// Expects a path from canonical_path(), because the base was resolved that way. The length test
// must come first, as std::equal reads as many parts as the base has. With an empty tail only the
// base itself matches.
bool PathPattern::matches(const fs::path& canonical) const {
    const auto parts = components_of(canonical);
    if (parts.size() < base_.size() || !std::equal(base_.begin(), base_.end(), parts.begin()))
        return false;
    return glob_match_components(tail_, std::span(parts).subspan(base_.size()));
}

std::string PathPattern::text() const {
    std::string out;
    for (const auto& part : base_)
        out += "/" + part;
    for (const auto& part : tail_)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

PathScope::PathScope(std::vector<PathPattern> allow, std::vector<PathPattern> deny)
    : allow_(std::move(allow)), deny_(std::move(deny)) {}

// The mutex is not moved, so each scope has its own. No other thread may use `other` meanwhile.
PathScope::PathScope(PathScope&& other) noexcept
    : allow_(std::move(other.allow_)), deny_(std::move(other.deny_)),
      hidden_roots_(std::move(other.hidden_roots_)), hidden_kept_(std::move(other.hidden_kept_)) {}

PathScope& PathScope::operator=(PathScope&& other) noexcept {
    std::unique_lock hold(mutex_);
    allow_ = std::move(other.allow_);
    deny_ = std::move(other.deny_);
    hidden_roots_ = std::move(other.hidden_roots_);
    hidden_kept_ = std::move(other.hidden_kept_);
    return *this;
}

// One bad pattern fails the whole scope, so no scope is built with part of its rules.
Result<PathScope> PathScope::from_patterns(const config::ScopePatterns& patterns,
                                           const ScopeVariables& vars) {
    auto build = [&](const std::vector<std::string>& texts) -> Result<std::vector<PathPattern>> {
        std::vector<PathPattern> out;
        for (const auto& text : texts) {
            for (const auto& expanded : expand_pattern(text, vars))
                out.push_back(TRY(PathPattern::parse(expanded)));
        }
        return out;
    };
    auto allow = TRY(build(patterns.allow));
    auto deny = TRY(build(patterns.deny));
    PathScope scope(std::move(allow), std::move(deny));
    for (const auto& text : patterns.hidden_roots) {
        // Resolved like the paths that are checked later, because denied() compares the two as
        // text.
        for (const auto& expanded : expand_pattern(text, vars))
            scope.hidden_roots_.push_back(TRY(canonical_path(expanded)));
    }
    for (const auto& text : patterns.hidden_kept) {
        for (const auto& expanded : expand_pattern(text, vars))
            scope.hidden_kept_.push_back(TRY(PathPattern::tree(expanded)));
    }
    return scope;
}

Status PathScope::allow_tree(const fs::path& folder) {
    // Built before taking the lock, since resolving reads the file system and would hold up the
    // checks. The new rule does not lift a denial.
    auto pattern = TRY(PathPattern::tree(folder));
    std::unique_lock hold(mutex_);
    allow_.push_back(std::move(pattern));
    return {};
}

Status PathScope::allow_file(const fs::path& file) {
    auto pattern = TRY(PathPattern::exact(file));
    std::unique_lock hold(mutex_);
    allow_.push_back(std::move(pattern));
    return {};
}

// Takes no lock, so the caller must hold one. Deny patterns come first, and `hidden_kept_` makes
// no exception to them.
bool PathScope::denied(const fs::path& path) const {
    for (const auto& deny : deny_) {
        if (deny.matches(path))
            return true;
    }
    for (const auto& root : hidden_roots_) {
        const auto below = path.lexically_relative(root);
        if (below.empty() || below == ".")
            continue;
        // Only the first step below the root counts: under /home/u, ".ssh/id" is hidden but
        // "src/.git" is not. A path outside the root starts with ".." and is passed over. A kept
        // path escapes this rule alone and still needs an allow pattern.
        const std::string first = below.begin()->string();
        if (first.size() < 2 || first[0] != '.' || first == "..")
            continue;
        const bool kept =
            std::ranges::any_of(hidden_kept_, [&](const PathPattern& p) { return p.matches(path); });
        if (!kept)
            return true;
    }
    return false;
}

bool PathScope::allows(const fs::path& canonical) const {
    std::shared_lock hold(mutex_);
    if (denied(canonical))
        return false;
    for (const auto& allow : allow_) {
        if (allow.matches(canonical))
            return true;
    }
    return false;
}

Result<fs::path> PathScope::check(std::string_view path) const {
    auto canonical = canonical_path(path);
    if (!canonical || !allows(*canonical))
        return fail("forbidden path: " + std::string(path));
    // The path as written is tested against the denials as well, so a link inside a denied folder
    // is refused even when its target is allowed. allows() has released its lock by now, which
    // matters because one thread must not lock a shared mutex twice.
    const auto written = fs::path(path).lexically_normal();
    std::shared_lock hold(mutex_);
    if (denied(written))
        return fail("forbidden path: " + std::string(path));
    return canonical;
}

Result<UrlScope> UrlScope::parse(std::span<const std::string> patterns) {
    UrlScope out;
    for (const auto& text : patterns) {
        const auto sep = text.find("://");
        if (sep == std::string::npos || sep == 0)
            return fail("bad URL pattern: " + text);
        Entry e;
        e.scheme = text.substr(0, sep);
        const auto rest = std::string_view(text).substr(sep + 3);
        const auto slash = rest.find('/');
        e.host = std::string(rest.substr(0, slash));
        e.path = slash == std::string_view::npos ? "" : std::string(rest.substr(slash));
        // A colon before a "]" belongs to an IPv6 address such as "[::1]", so it starts no port.
        if (const auto colon = e.host.rfind(':');
            colon != std::string::npos && e.host.find(']', colon) == std::string::npos) {
            const std::string port = e.host.substr(colon + 1);
            e.host.resize(colon);
            if (port == "*") {
                e.any_port = true;
            } else {
                unsigned value = 0;
                auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
                // The whole text must be a number from 1 to 65535: "", "80x", "0" and "70000" are
                // all refused.
                if (error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
                    return fail("bad URL pattern: " + text);
                e.port = static_cast<std::uint16_t>(value);
            }
        }
        if (e.host.empty())
            return fail("bad URL pattern: " + text);
        out.entries_.push_back(std::move(e));
    }
    return out;
}

bool UrlScope::allows(const url::Url& address) const {
    for (const auto& e : entries_) {
        if (address.scheme != e.scheme)
            continue;
        // A named host matches only domain addresses, so a numeric address can match only through
        // "*".
        if (e.host != "*" && (address.host_kind != url::HostKind::domain || address.host != e.host))
            continue;
        // A named host is that server on its own port only: the same name on another port is
        // another server.
        if (e.port ? address.port_or_default() != e.port : !e.any_port && e.host != "*" && address.port)
            continue;
        // Apart from the two forms that take any path, the path is compared literally: "/docs"
        // does not cover "/docs/a".
        if (e.path.empty() || e.path == "/*" || address.pathname() == e.path)
            return true;
    }
    return false;
}

// An address that cannot be parsed is refused.
bool UrlScope::allows(std::string_view address) const {
    const auto parsed = url::parse(address);
    return parsed && allows(*parsed);
}

} // namespace qelt::platform
