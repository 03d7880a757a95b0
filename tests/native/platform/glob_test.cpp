/*
 * Checks pattern matching from single names up to the scopes that decide which paths and addresses
 * may be used. Name and path patterns are tested on plain text, without touching the disk. The
 * path scopes run against a real directory tree with links, because a path is brought to its
 * canonical form before it is compared. Deny patterns are tried against patterns and run-time
 * grants that would otherwise let the same path through. The address scopes compare scheme, host
 * and port.
 */
#include "platform/glob.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qelt::platform {
namespace {

TEST(Glob, Components) {
    struct Case {
        std::string_view pattern, name;
        bool match;
    } cases[] = {
        {"*", "", true},
        {"*", ".hidden", true},
        {"qelt-*", "qelt-", true},
        {"qelt-*", "qelt-1.png", true},
        {"qelt-*", "xqelt-1", false},
        {"*.tmp", "folders.tmp", true},
        {"*.tmp", "folders.tmpx", false},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "abcbc", true},
        {"a*b*c", "acb", false},
        {"?", "a", true},
        {"?", "", false},
        {"??", "é", true},
        {"file", "file", true},
        {"file", "File", false},
        {"*x", "xxxxxxxxxxxxxxxxxxxxxxxxy", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glob_match_component(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

// Empty parts are dropped: "a//b" gives a and b, and "" gives no components, which is the form the
// "**" case against an empty path needs.
std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        auto next = text.find('/', at);
        if (next == std::string_view::npos)
            next = text.size();
        if (next > at)
            out.emplace_back(text.substr(at, next - at));
        // After the last part this steps past the end of the text, which ends the loop.
        at = next + 1;
    }
    return out;
}

TEST(Glob, Paths) {
    struct Case {
        std::string_view pattern, path;
        bool match;
    } cases[] = {
        {"**", "", true},
        {"**", "a/b/c", true},
        {"a/**", "a", true},
        {"a/**", "a/.ssh/id", true},
        {"a/**/z", "a/z", true},
        {"a/**/z", "a/b/c/z", true},
        {"a/**/z", "a/b/c/y", false},
        {"a/*", "a/b/c", false},
        {"a/*/c", "a/b/c", true},
        {"qelt-*/**", "qelt-1/x/y", true},
        {"qelt-*/**", "other/x", false},
        {"**/*.tmp", "x/y.tmp", true},
    };
    for (const auto& c : cases) {
        const auto p = split(c.pattern), s = split(c.path);
        EXPECT_EQ(glob_match_components(p, s), c.match) << c.pattern << " ~ " << c.path;
    }
}

class ScopeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side apart; whatever an earlier run
        // left under the same name is removed first.
        root = fs::temp_directory_path() / ("caps-glob-" + std::to_string(::getpid()));
        fs::remove_all(root);
        for (auto d : {"home/.ssh", "home/proj/sub", "data", "tmp/qelt-a", "outside"})
            fs::create_directories(root / d);
        for (auto f :
             {"home/.ssh/id", "home/proj/a.txt", "data/cache.json", "data/folders.json", "outside/secret"})
            std::ofstream(root / f) << "x";
        // One link leads out of the allowed data folder, one leads into the denied .ssh folder,
        // and one is a second name for the data folder.
        fs::create_symlink(root / "outside", root / "data/link");
        fs::create_symlink(root / "home/.ssh", root / "home/proj/keys");
        fs::create_symlink(root / "data", root / "datalink");
    }
    void TearDown() override { fs::remove_all(root); }

    // Home is denied in part but allowed nowhere, so a test has to grant it at run time. The deny
    // patterns also cut folders.json and *.tmp out of the allowed data folder.
    PathScope scope() {
        config::ScopePatterns patterns{
            {"$APPDATA", "$APPDATA/**", "$TEMP/qelt-*", "$TEMP/qelt-*/**"},
            {"$HOME/.ssh", "$HOME/.ssh/**", "$APPDATA/folders.json", "$APPDATA/*.tmp"}};
        // The data folder is named through a link: the canonical form still matches.
        ScopeVariables vars{
            {"APPDATA", {root / "datalink"}}, {"TEMP", {root / "tmp"}}, {"HOME", {root / "home"}}};
        return std::move(PathScope::from_patterns(patterns, vars).value());
    }

    // Joins without normalising, so doubled slashes and dots reach the tested code as written.
    std::string p(std::string_view rel) const { return (root / rel).string(); }

    fs::path root;
};

// The expected paths are built on root as it stands, so they hold only where the temporary
// directory is not itself reached through a link.
TEST_F(ScopeTest, CanonicalForms) {
    EXPECT_EQ(canonical_path(p("data//./cache.json")).value(), root / "data/cache.json");
    // The folder data/x does not exist, and the step back out of it still resolves.
    EXPECT_EQ(canonical_path(p("data/x/../cache.json")).value(), root / "data/cache.json");
    EXPECT_EQ(canonical_path(p("data/")).value(), root / "data");
    // Links are followed as far as the path exists, and the missing rest is appended: datalink
    // becomes data, then new/file is added.
    EXPECT_EQ(canonical_path(p("datalink/new/file")).value(), root / "data/new/file");
    EXPECT_EQ(canonical_path(p("data/link/secret")).value(), root / "outside/secret");
    // Without a leading slash there is no fixed starting point, so relative and empty paths are
    // errors.
    EXPECT_FALSE(canonical_path("relative/path"));
    EXPECT_FALSE(canonical_path(""));
}

TEST_F(ScopeTest, AllowAndDeny) {
    auto s = scope();
    // Grants the whole home folder, so the .ssh rows below can fail only through the deny
    // patterns.
    ASSERT_TRUE(s.allow_tree(root / "home"));
    struct Case {
        std::string_view path;
        bool allowed;
    } cases[] = {
        {"data", true},
        {"data/cache.json", true},
        {"data/not-yet/made.txt", true},
        {"data/.hidden", true},
        {"datalink/cache.json", true},
        {"data/folders.json", false},
        {"data/sub/../folders.json", false},
        {"data/cache.tmp", false},
        {"data/link/secret", false}, // a link out of the data folder
        {"outside/secret", false},
        {"data/../outside/secret", false},
        {"tmp/qelt-a", true},
        {"tmp/qelt-a/deep/x", true},
        {"tmp/other", false},
        {"tmp", false},
        {"home/proj/a.txt", true}, // granted at run time
        {"home/.ssh/id", false},   // deny wins over the granted home folder
        {"home/.ssh", false},
        {"home/proj/keys/id", false}, // through a link into .ssh
        {"home/proj/../.ssh/id", false},
    };
    // For example, data/sub/../folders.json becomes data/folders.json and meets its deny pattern,
    // while data/link/secret becomes outside/secret, which no allow pattern covers. A file that
    // does not exist yet is judged by the same rules.
    for (const auto& c : cases)
        EXPECT_EQ(s.check(p(c.path)).has_value(), c.allowed) << c.path;
    // The message quotes the path as the caller gave it.
    EXPECT_EQ(s.check(p("outside/secret")).error(), "forbidden path: " + p("outside/secret"));
}

TEST_F(ScopeTest, GrantedFilesAreExactlyThose) {
    auto s = scope();
    EXPECT_FALSE(s.check(p("outside/secret")));
    // A file grant covers that one path: not its folder, not a neighbour, and nothing beneath it
    // as if it were a folder.
    ASSERT_TRUE(s.allow_file(root / "outside/secret"));
    EXPECT_TRUE(s.check(p("outside/secret")));
    EXPECT_FALSE(s.check(p("outside/other")));
    EXPECT_FALSE(s.check(p("outside")));
    EXPECT_FALSE(s.check(p("outside/secret/x")));
}

TEST(PathScope, TheHomeFoldersDotFilesStayDeniedButTheProgramsOwnFolders) {
    const auto root = fs::temp_directory_path() / ("qelt-hidden-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home" / ".config" / "ai.qelt.desktop");
    config::ScopePatterns patterns;
    patterns.allow = {"$HOME", "$HOME/**"};
    patterns.hidden_roots = {"$HOME"};
    patterns.hidden_kept = {"$APPCONFIG"};
    ScopeVariables vars{{"HOME", {root / "home"}},
                        {"APPCONFIG", {root / "home" / ".config" / "ai.qelt.desktop"}}};
    auto scope = PathScope::from_patterns(patterns, vars).value();
    const std::string home = (root / "home").string();
    const std::pair<std::string, bool> cases[] = {
        {home + "/notes.txt", true},
        {home + "/work/.git/config", true}, // dot-files deeper down are the project's own
        {home + "/.netrc", false},
        {home + "/.config", false},
        {home + "/.config/autostart/x.desktop", false},
        {home + "/.config/ai.qelt.desktop/settings.json", true},
        {home + "/./.bashrc", false},
        {home + "/sub/../.bashrc", false},
    };
    // Dots are resolved before the rule applies, so sub/../.bashrc is refused just like .bashrc.
    for (const auto& [path, allowed] : cases)
        EXPECT_EQ(scope.check(path).has_value(), allowed) << path;
    // Reached through a link under an ordinary name, a dot-file is refused too.
    fs::create_directories(root / "home");
    std::ofstream(root / "home" / ".netrc") << "secret";
    // The link's own name has no dot; the refusal has to come from the file it points to.
    fs::create_symlink(root / "home" / ".netrc", root / "home" / "link");
    EXPECT_FALSE(scope.check(home + "/link"));
    fs::remove_all(root);
}

// A pattern without a port means the scheme's default, so https with :443 passes and :8443 does
// not. Host case is ignored, but the host must match whole: neither a longer name that begins with
// it nor an address that carries it in the query passes.
TEST(UrlScope, ServiceHostsOnly) {
    std::vector<std::string> patterns{"https://app.example.com/*", "https://example.com/*"};
    auto scope = UrlScope::parse(patterns).value();
    struct Case {
        std::string_view url;
        bool allowed;
    } cases[] = {
        {"https://app.example.com/api/chat", true},
        {"https://APP.example.com:443/x?y#z", true},
        // The service's name on another port is another server.
        {"https://APP.example.com:8443/x?y#z", false},
        {"https://example.com:444/", false},
        {"https://example.com", true},
        {"http://app.example.com/", false},
        {"https://other.example.com/", false},
        {"https://app.example.com.evil.org/", false},
        {"https://evil.org/?https://app.example.com/", false},
        {"https://127.0.0.1/", false},
        {"wss://app.example.com/", false},
        {"not a url", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scope.allows(c.url), c.allowed) << c.url;

    // A pattern with a port takes that port only; ":*" any.
    std::vector<std::string> ported{"https://app.localhost:8443/*", "http://localhost:*/*"};
    auto with_ports = UrlScope::parse(ported).value();
    EXPECT_TRUE(with_ports.allows("https://app.localhost:8443/api"));
    // An address without a port means 443 here, which is not the 8443 of the pattern.
    EXPECT_FALSE(with_ports.allows("https://app.localhost/api"));
    EXPECT_FALSE(with_ports.allows("https://app.localhost:8444/api"));
    EXPECT_TRUE(with_ports.allows("http://localhost:1234/x"));
    // Port 0 makes parse() fail, instead of giving a scope that matches nothing.
    std::vector<std::string> bad{"https://app.localhost:0/*"};
    EXPECT_FALSE(UrlScope::parse(bad));
}

} // namespace
} // namespace qelt::platform
