/*
 * Covers the small pure helpers around transfers, mostly as tables of input and expected output.
 * They decide whether an address belongs to the service, frame an upload as multipart data,
 * remember cancelled uploads, and derive file names for downloads. One helper reads the start of
 * real files to recognise programs, so its test writes them to a temporary folder.
 */
#include "base/files.hpp"
#include "main/app/service_url.hpp"
#include "main/transfers/multipart_upload.hpp"
#include "main/transfers/transfers.hpp"

#include <gtest/gtest.h>

namespace qelt::host {
namespace {

TEST(ServiceUrl, AcceptsOnlyHttpsOnTheTwoHosts) {
    const auto hosts = ServiceHosts::for_domain("qelt.example");
    struct Case {
        std::string url;
        bool accepted;
    };
    // Scheme and host are compared without regard to case, and an explicit 443 equals the default
    // port. User information does not affect the answer, but the host must match in full: a
    // trailing dot, an extra label or a longer name is refused.
    const std::vector<Case> cases = {
        {"https://qelt.example/api/upload", true},
        {"HTTPS://APP.QELT.EXAMPLE:443/x?y#z", true},
        // The service's names on another port are another server.
        {"https://app.qelt.example:8443/x", false},
        {"https://qelt.example:444/", false},
        {"https://user:pw@app.qelt.example/", true},
        {"http://app.qelt.example/", false},
        {"https://qelt.example./", false},
        {"https://other.qelt.example/", false},
        {"https://evilqelt.example/", false},
        {"https://qelt.example.evil/", false},
        {"https://127.0.0.1/", false},
        {"https://[::1]/", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& test : cases) {
        auto parsed = url::parse(test.url);
        ASSERT_TRUE(parsed) << test.url;
        EXPECT_EQ(is_service_url(*parsed, hosts), test.accepted) << test.url;
    }
    EXPECT_EQ(ServiceHosts::for_domain("localhost").app, "app.localhost");
    // A service origin with its own port (a local stand-in): that port, and no other.
    const auto moved = ServiceHosts::for_domain("localhost", 8443);
    EXPECT_TRUE(is_service_url(*url::parse("https://app.localhost:8443/api/upload"), moved));
    // Once a port is given, the default 443 is no longer accepted.
    EXPECT_FALSE(is_service_url(*url::parse("https://app.localhost/api/upload"), moved));
    EXPECT_FALSE(is_service_url(*url::parse("https://app.localhost:8444/api/upload"), moved));
}

TEST(UploadHelpers, NamesAndBoundary) {
    // The quote, the carriage return and the line feed each become one underscore, since they
    // would end the quoted name or the header line. Semicolons and backslashes stay.
    EXPECT_EQ(multipart_file_name("a\"b\r\nc.png"), "a_b__c.png");
    EXPECT_EQ(multipart_file_name("отчёт;\\.txt"), "отчёт;\\.txt");
    EXPECT_EQ(multipart_file_name(""), "");
    EXPECT_EQ(ascii_alnum("up-7-b"), "up7b");
    // Digits of other scripts are dropped as well as letters.
    EXPECT_EQ(ascii_alnum("-_. загрузка٣"), "");

    const std::string boundary = multipart_boundary("att-17");
    const std::string start = "----qelt" + std::to_string(::getpid()) + "att17";
    EXPECT_TRUE(boundary.starts_with(start)) << boundary;
    EXPECT_GT(boundary.size(), start.size() + 16); // a random part follows
    // The same upload id must give a new boundary on each call.
    EXPECT_NE(multipart_boundary("att-17"), boundary);
}

TEST(UploadHelpers, MultipartFrameOrdersFieldsByKey) {
    platform::Json fields = {{"site", "1"}, {"chatId", "42"}, {"flag", true},
                             {"n", 5},      {"z", nullptr},   {"obj", {{"a", 1}}}};
    // Strings go in raw and other values as JSON text, so null is sent as the word "null". The
    // file part comes last, so its bytes follow directly after the prefix.
    auto frame = multipart_frame("B", fields, "a_b.png", "image/png");
    EXPECT_EQ(frame.prefix, "--B\r\nContent-Disposition: form-data; name=\"chatId\"\r\n\r\n42\r\n"
                            "--B\r\nContent-Disposition: form-data; name=\"flag\"\r\n\r\ntrue\r\n"
                            "--B\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\n5\r\n"
                            "--B\r\nContent-Disposition: form-data; name=\"obj\"\r\n\r\n{\"a\":1}\r\n"
                            "--B\r\nContent-Disposition: form-data; name=\"site\"\r\n\r\n1\r\n"
                            "--B\r\nContent-Disposition: form-data; name=\"z\"\r\n\r\nnull\r\n"
                            "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a_b.png\"\r\n"
                            "Content-Type: image/png\r\n\r\n");
    // The leading line break closes the file's content before the final boundary.
    EXPECT_EQ(frame.suffix, "\r\n--B--\r\n");
    EXPECT_EQ(frame.content_type(), "multipart/form-data; boundary=B");
}

TEST(UploadHelpers, CancelledUploadsAreExactAndPoisonable) {
    CancelledUploads set;
    set.add("up-1");
    set.add("up-1");
    EXPECT_TRUE(set.contains("up-1"));
    EXPECT_TRUE(set.contains("up-1")); // asking does not remove
    EXPECT_FALSE(set.contains("UP-1"));
    // One removal is enough although the id was added twice.
    set.remove("up-1");
    EXPECT_FALSE(set.contains("up-1"));

    // After the lock is poisoned the set answers false even for an id it was given, and adding or
    // removing is ignored without an error.
    set.add("up-2");
    (*set.lock().lock()).poison();
    EXPECT_FALSE(set.contains("up-2"));
    set.add("up-3"); // dropped
    set.remove("up-2");
}

TEST(TransferNames, SafeFileName) {
    struct Case {
        std::string name;
        std::string safe;
    };
    // Forbidden and control characters each become one space, so a colon followed by a space
    // leaves two. Blanks are then trimmed at the ends, including Unicode ones, while a no-break
    // space inside the name stays.
    const std::vector<Case> cases = {
        {"Отчёт: итоги/2024?.pdf", "Отчёт  итоги 2024 .pdf"},
        {"  <video>  ", "video"},
        {"a\tb.txt", "a b.txt"},
        {"file.txt\u00a0", "file.txt"},
        {"\"\"", ""},
        {"a/b:c?.txt", "a b c .txt"},
        {"\u3000x\u00a0y\u2003", "x\u00a0y"},
        {"a\u0085b\u009f.c", "a b .c"},
        {"emoji 🎵.mp3", "emoji 🎵.mp3"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(safe_file_name(test.name), test.safe) << test.name;
}

TEST(TransferNames, PartialPath) {
    struct Case {
        std::string destination;
        std::string partial;
    };
    // Just the last extension is replaced, so "archive.tar.gz" keeps ".tar". A leading dot does
    // not start an extension, so ".profile" gets the suffix appended.
    const std::vector<Case> cases = {
        {"/d/report.pdf", "/d/report.part-qelt"}, {"/d/archive.tar.gz", "/d/archive.tar.part-qelt"},
        {"/d/README", "/d/README.part-qelt"},     {"/d/.profile", "/d/.profile.part-qelt"},
        {"/d/qelt-5-", "/d/qelt-5-.part-qelt"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(partial_path_for(test.destination), fs::path(test.partial)) << test.destination;
}

TEST(TransferNames, ExecutablesByExtensionOrStart) {
    auto dir = fs::temp_directory_path() / ("qelt-exec-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto write = [&](std::string name, std::string bytes) {
        auto path = dir / name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    };
    EXPECT_TRUE(looks_executable(write("run.SH", "echo")));
    EXPECT_TRUE(looks_executable(write("app.desktop", "[Desktop Entry]")));
    // A program's opening bytes count whatever the extension says. The literal is split because
    // the "E" would otherwise be read as part of the hexadecimal escape.
    EXPECT_TRUE(looks_executable(write("image.png", "\x7f"
                                                    "ELF....")));
    EXPECT_TRUE(looks_executable(write("doc.pdf", "#!/bin/sh\n")));
    EXPECT_TRUE(looks_executable(write("noext", "MZ\x90")));
    EXPECT_FALSE(looks_executable(write("photo.png", "\x89PNG")));
    // An empty file has no opening bytes to judge, and its extension is harmless.
    EXPECT_FALSE(looks_executable(write("empty.txt", "")));
    fs::remove_all(dir);
}

} // namespace
} // namespace qelt::host
