/*
 * Tests the path from a screen snip to a PNG file: the fingerprint of a clipboard image, the PNG
 * writer, the polling for a new image, the pruning of old captures, their file names and the
 * choice of snipping tool. Polling runs on FakeSnip, whose clock moves only when the code sleeps,
 * so a two-minute timeout takes no real time. Tests that write captures share the Capture fixture
 * and its temporary directory.
 */
#include "main/capture/snip.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

namespace qelt::host {
namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// PNG stores numbers with the highest byte first. The cast to unsigned char keeps bytes from 0x80
// up from being sign-extended into the other positions.
std::uint32_t be32(const std::string& s, std::size_t at) {
    return (std::uint32_t(static_cast<unsigned char>(s[at])) << 24) |
           (std::uint32_t(static_cast<unsigned char>(s[at + 1])) << 16) |
           (std::uint32_t(static_cast<unsigned char>(s[at + 2])) << 8) |
           std::uint32_t(static_cast<unsigned char>(s[at + 3]));
}

// The same size gives the same bytes, which lets a test offer an identical image twice. The i / 13
// term shifts the pattern along the way: byte 13 is 91 + 1 = 92.
ClipboardImage gradient(std::uint64_t w, std::uint64_t h) {
    ClipboardImage img{w, h, std::string(w * h * 4, '\0')};
    for (std::size_t i = 0; i < img.rgba.size(); ++i) {
        img.rgba[i] = static_cast<char>((i * 7 + i / 13) & 0xFF);
    }
    return img;
}

class Capture : public ::testing::Test {
  protected:
    // The process id keeps parallel runs apart, and clearing the directory first removes what an
    // aborted run may have left.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qelt-capture-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// Samples lie at offsets 0, 997 and so on. 997 bytes of 5 reach only offset 0 and give 5, and one
// more byte adds offset 997 and gives 10. In the one-pixel image only 0x2A counts, which is 42.
TEST(Fingerprint, SamplesEvery997thByte) {
    EXPECT_EQ(fingerprint_of({0, 0, ""}).sampled_sum, 0u);
    ClipboardImage one{1, 1, std::string("\x2A\x01\x02\x03", 4)};
    EXPECT_EQ(fingerprint_of(one).sampled_sum, 42u);
    ClipboardImage small{0, 0, std::string(997, '\x05')};
    EXPECT_EQ(fingerprint_of(small).sampled_sum, 5u);
    ClipboardImage more{0, 0, std::string(998, '\x05')};
    EXPECT_EQ(fingerprint_of(more).sampled_sum, 10u);
    EXPECT_EQ(fingerprint_of(more).length, 998u);
}

TEST_F(Capture, PngHasOnlyTheCriticalChunksSubFilteredRowsAndTheSamePixels) {
    auto img = gradient(64, 48);
    auto path = dir / "a.png";
    ASSERT_TRUE(write_png_rgba(path, 64, 48, img.rgba));
    auto bytes = slurp(path);
    ASSERT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    std::vector<std::string> chunks;
    std::string idat;
    // The chunks start after the 8-byte signature. Each is a 4-byte length, a 4-byte type, the
    // data and a 4-byte checksum, so the next one is 12 + len further on.
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        auto len = be32(bytes, at);
        auto type = bytes.substr(at + 4, 4);
        chunks.push_back(type);
        if (type == "IDAT") {
            idat += bytes.substr(at + 8, len);
        }
        at += 12 + len;
    }
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front(), "IHDR");
    EXPECT_EQ(chunks.back(), "IEND");
    for (std::size_t i = 1; i + 1 < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i], "IDAT");
    }
    // The signature and the chunk header take 8 bytes each, and the colour type follows width,
    // height and bit depth, 9 bytes into the IHDR data.
    EXPECT_EQ(static_cast<int>(bytes[8 + 8 + 9]), 6); // colour type RGBA
    // Each row is one filter byte and 64 * 4 colour bytes, 257 in all. The IDAT chunks form one
    // zlib stream, so they are joined before unpacking.
    std::string raw(48 * (1 + 64 * 4), '\0');
    uLongf raw_len = raw.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_len,
                         reinterpret_cast<const Bytef*>(idat.data()), idat.size()),
              Z_OK);
    for (std::size_t row = 0; row < 48; ++row) {
        // Filter type 1 is Sub, which stores the difference to the pixel on the left.
        EXPECT_EQ(raw[row * (1 + 64 * 4)], 1) << "row " << row;
    }
    // Decoding gives back the pixels.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    // The format must be set between the two read calls: the first fills in the image's own, and
    // PNG_IMAGE_SIZE and the second go by the value set here.
    image.format = PNG_FORMAT_RGBA;
    std::string decoded(PNG_IMAGE_SIZE(image), '\0');
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
    EXPECT_EQ(decoded, img.rgba);
}

TEST_F(Capture, PngRefusesAWrongLengthAndAnExistingFile) {
    // A 2 by 2 image needs 16 bytes, so 15 are refused.
    EXPECT_FALSE(write_png_rgba(dir / "b.png", 2, 2, std::string(15, 'x')));
    // The unnamed stream closes at the end of the statement, so the content is on disk before the
    // writer is called.
    std::ofstream(dir / "c.png") << "old";
    EXPECT_FALSE(write_png_rgba(dir / "c.png", 1, 1, std::string(4, 'x')));
    EXPECT_EQ(slurp(dir / "c.png"), "old");
    EXPECT_FALSE(write_png_rgba(dir / "missing" / "d.png", 1, 1, std::string(4, 'x')));
}

// A clock that only moves when the snip sleeps.
struct FakeSnip {
    std::chrono::steady_clock::time_point t{};
    std::vector<std::optional<ClipboardImage>> script; // what each read returns, then the last forever
    std::size_t reads = 0;
    bool tool_fails = false;

    SnipEnvironment env() {
        return {
            [this] {
                // Past the end the last entry repeats. The script must hold at least one entry,
                // because size() - 1 would wrap around on an empty one.
                auto& r = script[std::min(reads, script.size() - 1)];
                ++reads;
                return r;
            },
            [this]() -> Status {
                if (tool_fails) {
                    return fail("gnome-screenshot: No such file or directory");
                }
                return {};
            },
            [this] { return t; },
            [this](std::chrono::milliseconds d) { t += d; },
        };
    }
};

TEST_F(Capture, NoNewImageGivesFalseAfter120SecondsAndNoFile) {
    FakeSnip snip;
    snip.script = {std::nullopt};
    auto path = dir / "none.png";
    // The expected count is one read for the earlier image plus the polls: 120000 / 350 is about
    // 342.9, which rounds up to 343.
    EXPECT_EQ(snip_to_png(path, snip.env()), false);
    EXPECT_FALSE(fs::exists(path));
    // 120 s in 350 ms steps: the poll that starts at 119.7 s still reads once more.
    EXPECT_EQ(snip.reads, 1u + 343u);
}

TEST_F(Capture, TheSameImageIsNotNewAndAZeroSizedOneNeverIs) {
    auto before = gradient(8, 8);
    FakeSnip same;
    // The first entry is the image already on the clipboard. A zero-sized image and then the same
    // pixels again both fail to count as new, so the poll runs into its timeout.
    same.script = {before, ClipboardImage{0, 5, ""}, before};
    EXPECT_EQ(snip_to_png(dir / "same.png", same.env()), false);

    FakeSnip fresh;
    fresh.script = {before, std::nullopt, ClipboardImage{0, 0, ""}, gradient(64, 48)};
    auto path = dir / "fresh.png";
    EXPECT_EQ(snip_to_png(path, fresh.env()), true);
    EXPECT_TRUE(fs::exists(path));
    // Polling stops at the first usable image: one read for the earlier one, then nothing, an
    // empty image and the new one.
    EXPECT_EQ(fresh.reads, 4u);
}

TEST_F(Capture, AToolThatDoesNotStartIsTheError) {
    FakeSnip snip;
    snip.script = {std::nullopt};
    snip.tool_fails = true;
    auto result = snip_to_png(dir / "x.png", snip.env());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "gnome-screenshot: No such file or directory");
}

TEST_F(Capture, PruneDeletesOnlyCapturesOlderThanADay) {
    auto now = std::chrono::system_clock::now();
    // The time is set after the file is written, because writing would reset it. Negative seconds
    // put it in the future.
    auto age = [&](const char* name, int seconds) {
        std::ofstream(dir / name) << "x";
        auto when = now - std::chrono::seconds(seconds);
        fs::last_write_time(dir / name, fs::file_time_type::clock::from_sys(when));
    };
    age("old.png", 86401);
    // Exactly one day is still kept; only from 86401 seconds on is a file deleted.
    age("day.png", 86400);
    age("future.png", -3600);
    fs::create_directories(dir / "sub");
    // The directory is two days old, so only its not being a file keeps it.
    fs::last_write_time(dir / "sub", fs::file_time_type::clock::from_sys(now - std::chrono::hours(48)));
    prune_captures(dir, now);
    EXPECT_FALSE(fs::exists(dir / "old.png"));
    EXPECT_TRUE(fs::exists(dir / "day.png"));
    EXPECT_TRUE(fs::exists(dir / "future.png"));
    EXPECT_TRUE(fs::exists(dir / "sub"));
    // A directory that does not exist must pass without an exception.
    prune_captures(dir / "missing", now);
}

TEST(CaptureName, MillisecondsSince1970) {
    EXPECT_EQ(
        capture_file_name(std::chrono::system_clock::time_point(std::chrono::milliseconds(1734567890123))),
        "snimok-1734567890123.png");
    // Times before 1970 are held at 0 so the name never contains a minus sign.
    EXPECT_EQ(capture_file_name(std::chrono::system_clock::time_point(std::chrono::milliseconds(-5))),
              "snimok-0.png");
}

TEST(SnipCommand, ConfiguredFirstThenKnownToolsOnPath) {
    // A configured command is split at the space and returned even though the given path holds no
    // such program.
    EXPECT_EQ(snip_command("my-snip --clip", "/nonexistent"),
              (std::vector<std::string>{"my-snip", "--clip"}));
    auto dir = fs::temp_directory_path() / ("qelt-snipbin-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "flameshot") << "#!/bin/sh\n";
    fs::permissions(dir / "flameshot", fs::perms::owner_all);
    // A null setting leads to the search, which moves past the directory that does not exist and
    // finds flameshot in the next.
    EXPECT_EQ(snip_command(nullptr, ("/nonexistent:" + dir.string()).c_str()),
              (std::vector<std::string>{"flameshot", "gui", "--clipboard"}));
    // An empty setting counts as none, and with no known tool on the path there is no command.
    EXPECT_EQ(snip_command("", "/nonexistent"), std::nullopt);
    fs::remove_all(dir);
}

} // namespace
} // namespace qelt::host
