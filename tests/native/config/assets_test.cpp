/*
 * Compares the web files embedded in the program with the directory they come from, and checks how
 * they are looked up, decoded and typed. Each file on disk must be found under its path and match
 * byte for byte, and the table may hold no other path. Damaged copies of an entry must decode to
 * nothing. The embedded application icon is compared with its file in the same way.
 */
#include "config/app_icon.hpp"
#include "config/assets.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>

namespace qelt::config {
namespace {

namespace fs = std::filesystem;

// Returns an empty string when the file cannot be opened, so a missing file appears as a
// difference in content.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Assets, EveryFileOfTheDistComesBackByteForByte) {
    const fs::path dist = QELT_WEB_DIST;
    std::set<std::string> on_disk;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file())
            continue;
        // Keys are the path below the directory with a leading slash; generic_string gives forward
        // slashes on Windows too.
        std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
        on_disk.insert(key);
        auto got = assets::get(key);
        ASSERT_TRUE(got.has_value()) << key;
        // Comparing inside EXPECT_TRUE keeps a failure from printing whole files, which may be
        // large or binary.
        EXPECT_TRUE(*got == read_file(entry.path())) << key << " differs";
    }
    std::set<std::string> in_table;
    for (const auto& entry : assets::entries())
        in_table.insert(std::string(entry.path));
    // The loop above finds files that have no entry; comparing the sets also finds entries that
    // have no file.
    EXPECT_EQ(in_table, on_disk);
    EXPECT_TRUE(on_disk.contains("/index.html"));
    EXPECT_TRUE(on_disk.contains("/quick.html"));
}

// No case folding, slash clean-up or directory index is applied, so "/" does not stand for
// "/index.html".
TEST(Assets, LookupIsExact) {
    ASSERT_TRUE(assets::get("/index.html"));
    for (const char* path : {"/INDEX.html", "/Index.html", "index.html", "/index.html/", "//index.html",
                             "/index.htm", "/index.html ", "/", "", "/assets", "/assets/"}) {
        EXPECT_FALSE(assets::get(path)) << '"' << path << '"';
    }
}

TEST(Assets, TableTotalsMatchEntries) {
    std::size_t decoded = 0;
    for (const auto& entry : assets::entries()) {
        auto bytes = decode(entry);
        ASSERT_TRUE(bytes) << entry.path;
        decoded += bytes->size();
    }
    // The stated total must equal the sum of the sizes actually decoded.
    EXPECT_EQ(decoded, assets::original_size());
    EXPECT_GT(assets::compressed_size(), 0u);
}

TEST(Assets, CorruptEntryDecodesToNothing) {
    const auto& first = assets::entries().front();
    EmbeddedEntry truncated = first;
    // Only the copy's length is halved; the embedded bytes are untouched. Decoding then meets data
    // that ends too early.
    truncated.size = first.size / 2;
    EXPECT_FALSE(decode(truncated));
    EmbeddedEntry wrong_size = first;
    // Here the data is whole but the declared size is one byte too high, so decoding must also
    // compare the length it produced.
    wrong_size.original_size = first.original_size + 1;
    EXPECT_FALSE(decode(wrong_size));
}

TEST(Assets, MimeByExtension) {
    struct Case {
        const char* path;
        const char* type;
    };
    for (const auto& c : {
             Case{"/index.html", "text/html; charset=utf-8"},
             Case{"/assets/main-BIBmGscO.js", "text/javascript; charset=utf-8"},
             Case{"/assets/main.CSS", "text/css; charset=utf-8"},
             Case{"/assets/KaTeX_Main-Regular-x.ttf", "font/ttf"},
             Case{"/assets/KaTeX_Main-Regular-x.woff", "font/woff"},
             Case{"/assets/KaTeX_Main-Regular-x.woff2", "font/woff2"},
             Case{"/icon.png", "image/png"},
             Case{"/data.bin", "application/octet-stream"},
             Case{"/no-extension", "application/octet-stream"},
             Case{"/dir.js/file", "application/octet-stream"},
         }) {
        // The extension is matched without regard to case and only in the last path segment:
        // "/dir.js/file" has none and gets the general binary type.
        EXPECT_EQ(assets::mime_for_path(c.path), c.type) << c.path;
    }
}

TEST(Assets, AppIconIsTheCommittedPng) {
    auto png = app_icon_png();
    ASSERT_TRUE(png);
    EXPECT_TRUE(*png == read_file(fs::path(QELT_SOURCE_DIR) / "icons/32x32.png"));
}

} // namespace
} // namespace qelt::config
