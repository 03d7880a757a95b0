/*
 * Checks the parts of updating that need no server: signature verification, version order, the
 * endpoint address, the manifest and the pending-update state. The tests follow the order of a
 * real check. Settings fill the endpoint address, read_manifest compares the offered version with
 * the current one and picks a package for this platform, and minisign::verify judges the package
 * bytes. Failures are compared by their exact text, so rewording an error message means changing
 * this file as well. The settings are passed in by value, except in the test that reads them from
 * the build and the environment.
 */
#include <gtest/gtest.h>

#include "config/service_hosts.hpp"
#include "main/update/minisign.hpp"
#include "main/update/update.hpp"
#include "tests/native/main/update/minisign_fixture.hpp"

namespace qelt::host {
namespace {

using platform::Json;
using qelt::testing::base64;
using qelt::testing::MinisignKey;

TEST(Minisign, VerifiesBothAlgorithmsAndTheTrustedComment) {
    const MinisignKey key(1), other(2);
    const std::string package = "#!/bin/sh\necho installed\n";
    // The flag given to sign selects one of the two signature algorithms; verify gets no such flag
    // and has to tell them apart from the signature itself.
    EXPECT_TRUE(minisign::verify(package, key.sign(package, true), key.public_key_setting()));
    EXPECT_TRUE(minisign::verify(package, key.sign(package, false), key.public_key_setting()));

    std::string flipped = package;
    // Flips the lowest bit of the fourth byte, so "/bin/sh" becomes "/cin/sh". The length stays
    // the same, and only the content can give the change away.
    flipped[3] ^= 1;
    EXPECT_EQ(minisign::verify(flipped, key.sign(package), key.public_key_setting()).error(),
              "The signature verification failed");
    // A signature by another key gets its own text instead of the general failure, so the key must
    // be compared before the signature is judged.
    EXPECT_EQ(minisign::verify(package, other.sign(package), key.public_key_setting()).error(),
              "The signature was created with a different key than the one provided");

    // A trusted comment swapped under a valid file signature fails the global signature.
    auto file = [](const std::string& sig) {
        // Decoded Base64 is never longer than its text, so a buffer of sig.size() bytes is enough;
        // it is then cut to the length that was really written.
        std::string text(sig.size(), '\0');
        size_t length = 0;
        sodium_base642bin(reinterpret_cast<unsigned char*>(text.data()), text.size(), sig.data(), sig.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
        text.resize(length);
        return text;
    };
    std::string swapped = file(key.sign(package));
    auto at = swapped.find("timestamp:1700000000");
    // Both texts are 20 characters long, so nothing else in the file moves. The fixture has to
    // write this very timestamp: if find misses, replace throws out_of_range.
    swapped.replace(at, 20, "timestamp:1800000000");
    EXPECT_EQ(minisign::verify(package, base64(swapped), key.public_key_setting()).error(),
              "The signature verification failed");

    std::string other_algorithm = file(key.sign(package));
    // The second line of a minisign file is itself Base64, and its first two bytes name the
    // algorithm. The test decodes that line, changes those two bytes and encodes it again inside
    // the outer Base64. The rest of the line stays as signed, so the algorithm is the one thing
    // left to object to.
    auto line = other_algorithm.find('\n') + 1;
    auto line_end = other_algorithm.find('\n', line);
    std::string raw = file(other_algorithm.substr(line, line_end - line));
    raw.replace(0, 2, "Xx");
    other_algorithm.replace(line, line_end - line, base64(raw));
    EXPECT_EQ(minisign::verify(package, base64(other_algorithm), key.public_key_setting()).error(),
              "This signature algorithm is not supported by this implementation");

    EXPECT_EQ(minisign::verify(package, "not base64!", key.public_key_setting()).error(),
              "the signature text is not valid Base64");
    // The outer Base64 is fine here, but the decoded text lacks the further lines of a signature
    // file, so the error comes from the next stage.
    EXPECT_EQ(minisign::verify(package, base64("just one line"), key.public_key_setting()).error(),
              "Invalid encoding in minisign data");
    // The signature is good this time and the key setting is what cannot be read; both problems
    // share one text.
    EXPECT_EQ(minisign::verify(package, key.sign(package), "").error(), "Invalid encoding in minisign data");
}

TEST(UpdateVersions, PrecedenceAndCanonicalForm) {
    auto v = [](std::string_view text) {
        auto parsed = parse_offered_version(text);
        EXPECT_TRUE(parsed) << text;
        return *parsed;
    };
    struct Case {
        std::string lower, higher;
    };
    // Numeric pre-release parts compare as numbers, so beta.2 comes before beta.11, and a number
    // comes before a word, as alpha.1 before alpha.beta. Build metadata also counts: 1.2.3+build.4
    // is below 1.2.3+build.5, although Semantic Versioning leaves it out of precedence.
    for (const auto& test : std::vector<Case>{{"0.4.8", "0.5.0"},
                                              {"1.0.0-beta.1", "1.0.0"},
                                              {"1.0.0-alpha", "1.0.0-alpha.1"},
                                              {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
                                              {"1.0.0-beta.2", "1.0.0-beta.11"},
                                              {"1.0.0-rc.1", "1.0.0"},
                                              {"1.2.3+build.4", "1.2.3+build.5"},
                                              {"1.9.9", "1.10.0"}}) {
        EXPECT_EQ(compare_versions(v(test.lower), v(test.higher)), std::strong_ordering::less) << test.lower;
        // The swapped comparison catches an order that answers "less" both ways round.
        EXPECT_EQ(compare_versions(v(test.higher), v(test.lower)), std::strong_ordering::greater)
            << test.higher;
    }
    EXPECT_EQ(compare_versions(v("v1.2.3"), v("1.2.3")), std::strong_ordering::equal);
    // More than one leading "v" is dropped, while the pre-release and build parts survive.
    EXPECT_EQ(canonical_version(v("vv1.2.3-rc.1+build.5")), "1.2.3-rc.1+build.5");
    // All three numbers are required, and a number may not start with a zero.
    EXPECT_FALSE(parse_offered_version("1.2"));
    EXPECT_FALSE(parse_offered_version("01.2.3"));
}

// The architecture is fixed so that the expected addresses and platform keys do not depend on the
// machine. Target and bundle type keep their defaults, which the tests below see as "linux" and
// "deb". The default version is older than the 0.5.0 that the manifests offer.
UpdateSettings settings_for(std::string version = "0.4.8") {
    UpdateSettings settings;
    settings.current_version = std::move(version);
    settings.arch = "x86_64";
    return settings;
}

TEST(UpdateEndpoint, FillsThePlaceholders) {
    // A plus sign can be read as a space in an address, so 1.0.0+7 has to arrive as 1.0.0%2B7.
    auto filled =
        endpoint_url("https://app.localhost:8443/api/app/desktop/{{target}}/{{arch}}/{{current_version}}",
                     settings_for("1.0.0+7"));
    ASSERT_TRUE(filled) << filled.error();
    EXPECT_EQ(*filled, "https://app.localhost:8443/api/app/desktop/linux/x86_64/1.0.0%2B7");
    auto kind = endpoint_url("https://h/{{bundle_type}}?v={{current_version}}", settings_for());
    EXPECT_EQ(*kind, "https://h/deb?v=0.4.8");
    // The order matters: the key with the bundle type is preferred, and the plain one is the
    // fallback.
    EXPECT_EQ(platform_keys(settings_for()), (std::vector<std::string>{"linux-x86_64-deb", "linux-x86_64"}));
}

TEST(UpdateEndpoint, FollowsTheServiceOriginOfDevelopmentRuns) {
    ::setenv("QELT_SERVICE_ORIGIN", "https://app.localhost:8443", 1);
    // The variable has to be set before this call and removed before the next one. The test passes
    // only if of_build reads the environment anew on both calls.
    auto moved = UpdateSettings::of_build();
    ::unsetenv("QELT_SERVICE_ORIGIN");
    auto built = UpdateSettings::of_build();
    ASSERT_EQ(built.endpoints.size(), 1u);
    // The placeholders are still unfilled at this point; endpoint_url replaces them later.
    EXPECT_EQ(built.endpoints[0],
              config::app_origin() + "/api/app/desktop/{{target}}/{{arch}}/{{current_version}}");
    EXPECT_EQ(moved.endpoints[0],
              "https://app.localhost:8443/api/app/desktop/{{target}}/{{arch}}/{{current_version}}");
    // This pins the version of the build, so raising that version means changing this line too.
    EXPECT_EQ(built.current_version, "0.4.8");
    EXPECT_EQ(built.target, "linux");
    EXPECT_EQ(built.bundle_type, "deb");
}

TEST(UpdateManifest, ReadsAndPicksThePackage) {
    const auto settings = settings_for();
    const Json package = {{"url", "https://app.localhost/p.bin"}, {"signature", "c2ln"}};
    // The result has two layers: an error means a bad manifest, and an empty optional means there
    // is no update. Here "v0.5.0" is newer than 0.4.8 and loses its "v". The key
    // "linux-x86_64-deb" is absent, so the package is found under "linux-x86_64".
    auto found = read_manifest({{"version", "v0.5.0"}, {"platforms", {{"linux-x86_64", package}}}}, settings);
    ASSERT_TRUE(found) << found.error();
    ASSERT_TRUE(*found);
    EXPECT_EQ((*found)->version, "0.5.0");
    EXPECT_EQ((*found)->notes, "");
    EXPECT_EQ((*found)->package_url, "https://app.localhost/p.bin");

    // Without "version" the "name" field supplies it, and without "platforms" the address and
    // signature are taken from the top level.
    auto by_name = read_manifest({{"name", "0.6.0"},
                                  {"notes", "Что нового"},
                                  {"pub_date", "2026-01-02T03:04:05Z"},
                                  {"url", "https://app.localhost/top.bin"},
                                  {"signature", "c2ln"}},
                                 settings);
    ASSERT_TRUE(by_name && *by_name);
    EXPECT_EQ((*by_name)->notes, "Что нового");
    EXPECT_EQ((*by_name)->package_url, "https://app.localhost/top.bin");

    // Not newer: no update, whatever the platforms say.
    auto same = read_manifest({{"version", "0.4.8"}, {"platforms", Json::object()}}, settings);
    ASSERT_TRUE(same);
    EXPECT_FALSE(*same);

    struct Case {
        Json manifest;
        std::string text;
    };
    // Apart from the first two, these manifests offer a newer version, so reading goes on to the
    // package. With both package fields absent the address is reported first. Once "platforms" is
    // present it decides alone: the top-level address does not rescue a manifest that lacks this
    // platform.
    const std::vector<Case> failures = {
        {{{"notes", "x"}}, "missing field `version`"},
        {{{"version", 5}}, "invalid type: integer `5`, expected a string"},
        {{{"version", "0.5.0"}, {"url", "https://app.localhost/p"}},
         "the `signature` field was not set on the updater response"},
        {{{"version", "0.5.0"}}, "the `url` field was not set on the updater response"},
        {{{"version", "0.5.0"}, {"url", "https://a/p"}, {"signature", "s"}, {"pub_date", "yesterday"}},
         "invalid value for `pub_date`: input is not a valid RFC 3339 date and time"},
        {{{"version", "0.5.0"},
          {"platforms", {{"windows-x86_64", package}}},
          {"url", "https://a/p"},
          {"signature", "s"}},
         "None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were found in the "
         "response "
         "`platforms` object"},
        {{{"version", "0.5.0"}, {"platforms", {{"linux-x86_64", {{"signature", "s"}}}}}},
         "missing field `url`"},
        {{{"version", "0.5.0"}, {"url", "http://app.localhost/p"}, {"signature", "s"}},
         "the update package URL must use https"},
        {{{"version", "0.5.0"}, {"url", "/relative"}, {"signature", "s"}}, "relative URL without a base"},
    };
    for (const auto& test : failures) {
        auto result = read_manifest(test.manifest, settings);
        // Stops here on an unexpected success, because error() may be read only from a failed
        // result.
        ASSERT_FALSE(result) << test.manifest.dump();
        EXPECT_EQ(result.error(), test.text) << test.manifest.dump();
    }
}

TEST(UpdateState, InstallWithoutAPendingUpdateAndCancelWithoutADownload) {
    UpdState state;
    // The null last argument is enough because the call ends before anything is fetched.
    auto reply = update_install(state, settings_for(), nullptr);
    EXPECT_EQ(reply.error(), "Обновление не найдено - проверьте ещё раз");
    EXPECT_TRUE(update_cancel(state).is_null());

    (**state.found.lock()) = FoundUpdate{"0.5.0", "", "https://a/p", "s", std::nullopt};
    (*state.found.lock()).poison();
    // An update is stored now, but its lock was poisoned afterwards; install treats that state as
    // having nothing pending.
    EXPECT_EQ(update_install(state, settings_for(), nullptr).error(),
              "Обновление не найдено - проверьте ещё раз");
}

} // namespace
} // namespace qelt::host
