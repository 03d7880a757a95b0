// libFuzzer target of the URL parser. The first byte gives the length of a base URL that follows
// it; the remaining bytes are the input parsed against that base (or alone, when the base does not
// parse). Each part is copied into a buffer of its exact size so that AddressSanitizer catches any
// read past its end. A parsed URL's serialisation must parse again to the same serialisation and the same
// parts, and the parser's shortcut for plain web addresses must agree with the full parser.

#include "base/url/url.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

class ExactCopy {
  public:
    ExactCopy(const std::uint8_t* data, std::size_t size)
        : bytes_(new char[size > 0 ? size : 1]), size_(size) {
        for (std::size_t i = 0; i < size; ++i) {
            bytes_[i] = static_cast<char>(data[i]);
        }
    }
    std::string_view view() const { return {bytes_.get(), size_}; }

  private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

[[noreturn]] void fail(const char* what, std::string_view text, std::string_view detail) {
    std::fprintf(stderr, "%s\n  href:   \"%.*s\"\n  detail: \"%.*s\"\n", what, static_cast<int>(text.size()),
                 text.data(), static_cast<int>(detail.size()), detail.data());
    std::abort();
}

void check(const qelt::url::Url& url) {
    const std::string href = url.href();
    auto again = qelt::url::parse(href);
    if (!again) {
        fail("a serialised URL does not parse", href, again.error());
    }
    if (again->href() != href) {
        fail("a serialised URL parses to another one", href, again->href());
    }
    if (!(*again == url)) {
        fail("a serialised URL parses to other parts", href, again->pathname());
    }
    // The getters and the origin must not trip the sanitizers either.
    auto parts = url.protocol() + url.host_and_port() + url.port_text() + url.pathname() + url.search() +
                 url.hash() + url.origin().serialize();
    if (parts.empty()) {
        std::abort(); // protocol() is never empty
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t base_size = std::min<std::size_t>(data[0], size - 1);
    ExactCopy base_text(data + 1, base_size);
    ExactCopy input(data + 1 + base_size, size - 1 - base_size);

    auto base = qelt::url::parse(base_text.view());
    if (base) {
        check(*base);
    }
    auto url = qelt::url::parse(input.view(), base ? &*base : nullptr);
    if (url) {
        check(*url);
    }
    // The shortcut for plain web addresses gives what the full parser gives.
    auto full = qelt::url::detail::parse_without_shortcut(input.view(), base ? &*base : nullptr);
    if (url.has_value() != full.has_value()) {
        fail("the shortcut and the full parser disagree", input.view(), url ? url->href() : full->href());
    }
    if (url && !(*url == *full)) {
        fail("the shortcut gives other parts", url->href(), full->href());
    }
    return 0;
}
