/*
 * Turns URL text into a Url and builds text, origins and getter values back from its parts. parse
 * first tries a one-pass reader for plain http(s) addresses; when that declines, the text is
 * cleaned by preprocess and read by a state machine whose run method feeds step one byte at a
 * time, then an end mark. The states share a pointer that they may move back or ahead, and a
 * buffer that holds the piece being read until its delimiter arrives. Parts are stored already
 * lowered and percent-encoded, so the serialising methods at the end add delimiters and encode
 * nothing themselves.
 */
#include "base/url/url.hpp"

#include "base/url/encoding.hpp"
#include "base/url/host.hpp"

#include <algorithm>
#include <cstddef>

namespace qelt::url {
namespace {

using detail::append_encoded;
using detail::EncodeSet;
using detail::is_ascii_alpha;
using detail::is_ascii_digit;

// Lies outside 0 to 255, the range of a byte cast through unsigned char, so the end of input
// cannot be mistaken for a byte of it. This is why step takes an int.
constexpr int eof = -1;

// Compares without regard to ASCII case, so that "%2E" and "%2e" match in the dot-segment tests.
bool ieq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (detail::ascii_lower(a[i]) != detail::ascii_lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The encoded spelling counts as a dot as well, so "/a/%2e/b" is shortened just like "/a/./b".
bool is_single_dot(std::string_view s) {
    return s == "." || ieq(s, "%2e");
}

// Covers each mix of plain and encoded dots; with ieq ignoring case, ".%2E" matches too.
bool is_double_dot(std::string_view s) {
    return s == ".." || ieq(s, ".%2e") || ieq(s, "%2e.") || ieq(s, "%2e%2e");
}

// "C:" or "C|".
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// The path state rewrites the "|" form to this one before it stores a first file segment, so tests
// on stored segments look for the colon form alone.
bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// Whether `s` starts with a drive letter that is followed by nothing or by / \ ? #.
bool starts_with_windows_drive_letter(std::string_view s) {
    // The length test comes first because both substr(0, 2) and the later s[2] depend on it. "C:"
    // and "C:/x" pass, while "C:x" does not.
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) {
        return false;
    }
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// The input with leading and trailing C0 controls and spaces removed, and every tab and newline
// removed, as valid UTF-8.
std::string preprocess(std::string_view input) {
    // Without the cast, a platform with signed char would see bytes from 0x80 up as negative, and
    // UTF-8 text at either end would be trimmed as if it were control characters.
    auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!input.empty() && is_c0_or_space(input.front())) {
        input.remove_prefix(1);
    }
    while (!input.empty() && is_c0_or_space(input.back())) {
        input.remove_suffix(1);
    }
    std::string out;
    auto is_tab_or_newline = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
    // The common case, plain ASCII without tabs or newlines, in one pass and one copy.
    if (std::none_of(input.begin(), input.end(),
                     [&](char c) { return is_tab_or_newline(c) || static_cast<unsigned char>(c) >= 0x80; })) {
        return std::string(input);
    }
    // Reached when the text holds a tab, a newline or a non-ASCII byte. Without tabs and newlines
    // the whole text is copied at once; otherwise they are filtered out byte by byte.
    if (std::none_of(input.begin(), input.end(), is_tab_or_newline)) {
        out.assign(input);
    } else {
        out.reserve(input.size());
        for (char c : input) {
            if (!is_tab_or_newline(c)) {
                out += c;
            }
        }
    }
    return detail::scrub_utf8(std::move(out));
}

enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

// Good for one input: run moves the result out at the end. The base is held by pointer and not
// copied on construction, so it must outlive the call to run.
class Parser {
  public:
    Parser(std::string input, const Url* base) : in_(std::move(input)), base_(base) {}

    std::expected<Url, std::string> run() {
        // Signed, because the pointer drops to -1 when a state steps back from the first byte or
        // restarts the text.
        const auto n = static_cast<std::ptrdiff_t>(in_.size());
        // The loop includes position n, so that states get an end-of-input step in which to store
        // what they have buffered. A state that steps back there is followed by another
        // end-of-input step, since the increment returns the pointer to n.
        for (p_ = 0; p_ <= n; ++p_) {
            int c = p_ < n ? static_cast<unsigned char>(in_[static_cast<std::size_t>(p_)]) : eof;
            if (auto step = this->step(c); !step) {
                return std::unexpected(step.error());
            }
        }
        return std::move(url_);
    }

  private:
    // The text after the current code point.
    std::string_view remaining() const {
        // At the end of input this is one past the size, where substr would throw, so the check
        // yields an empty view instead.
        auto from = static_cast<std::size_t>(p_ + 1);
        return from <= in_.size() ? std::string_view(in_).substr(from) : std::string_view{};
    }
    std::string_view rest_from_pointer() const {
        auto from = static_cast<std::size_t>(p_);
        return from <= in_.size() ? std::string_view(in_).substr(from) : std::string_view{};
    }

    bool special() const { return special_; }
    // The flag is a cached answer for the current scheme, so scheme changes must go through here;
    // slash handling, host parsing and query encoding all depend on it.
    void set_scheme(std::string scheme) {
        url_.scheme = std::move(scheme);
        special_ = is_special_scheme(url_.scheme);
    }

    void shorten_path() {
        auto& path = url_.path;
        if (url_.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
            return;
        }
        if (!path.empty()) {
            path.pop_back();
        }
    }

    // Needs a base. The relative states that call it are entered after that has been checked.
    void copy_authority_from_base() {
        url_.username = base_->username;
        url_.password = base_->password;
        url_.host_kind = base_->host_kind;
        url_.host = base_->host;
        url_.port = base_->port;
    }

    // The scheme must be set before this call, since special() selects how the text is read. On
    // failure the URL keeps its earlier host fields.
    std::expected<void, std::string> set_host(std::string_view text) {
        auto host = detail::parse_host(text, !special());
        if (!host) {
            return std::unexpected(host.error());
        }
        url_.host_kind = host->kind;
        url_.host = std::move(host->text);
        return {};
    }

    // Moves to `state` and hands it the current code point again.
    void reconsume(State state) {
        state_ = state;
        // Cancels the increment in run's loop, so the next step sees the same byte; at position 0
        // the pointer is briefly -1.
        --p_;
    }

    void start_query() {
        // An empty string, not an absent value: a bare "?" is a query that is present but empty,
        // and href writes it back.
        url_.query = std::string();
        state_ = State::query;
    }
    void start_fragment() {
        url_.fragment = std::string();
        state_ = State::fragment;
    }

    // Takes the base's path and query, then starts the query or fragment that `c` opens. True when
    // `c` is another code point, which begins a path relative to the base's.
    bool inherit_path_and_query(int c) {
        url_.path = base_->path;
        url_.query = base_->query;
        if (c == '?') {
            start_query();
            return false;
        }
        if (c == '#') {
            start_fragment();
            return false;
        }
        if (c == eof) {
            return false;
        }
        // A new relative path drops the base's query; the caller still has to remove the last
        // inherited segment.
        url_.query.reset();
        return true;
    }

    std::size_t position() const { return static_cast<std::size_t>(p_); }
    bool is_path_delimiter(char b) const {
        return b == '/' || b == '?' || b == '#' || (special() && b == '\\');
    }

    // Appends the run of bytes from the pointer on that `keep` accepts to the buffer, and leaves
    // the pointer on the last of them; false when the current byte is not accepted.
    template <class Keep> bool take_run(Keep keep) {
        // At the end of input the loop does not run, so the result is false and nothing is
        // appended.
        std::size_t end = position();
        while (end < in_.size() && keep(in_[end])) {
            ++end;
        }
        if (end == position()) {
            return false;
        }
        buffer_.append(in_, position(), end - position());
        // The pointer rests on the last byte taken because the loop in run advances it once more.
        p_ = static_cast<std::ptrdiff_t>(end) - 1;
        return true;
    }

    bool is_slash(int c) const { return c == '/' || (special() && c == '\\'); }
    bool ends_authority(int c) const {
        return c == eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
    }

    std::expected<void, std::string> step(int c);

    // Owned here, because remaining and rest_from_pointer return views into it.
    std::string in_;
    // May be null. The no_scheme state fails without a base, so the relative states can use it
    // unchecked, while the file states test it themselves.
    const Url* base_;
    Url url_;
    State state_ = State::scheme_start;
    std::ptrdiff_t p_ = 0;
    // Collects the scheme, credentials, host, port, path segment or query in turn. A state empties
    // it before handing over, except where file_host passes a drive letter on to path.
    std::string buffer_;
    bool special_ = false;
    bool at_sign_seen_ = false;
    // Set between "[" and "]", where a colon belongs to an IPv6 address and does not start a port.
    bool inside_brackets_ = false;
    // Set at the first colon of the credentials; from then on their bytes go to the password,
    // across later "@" signs too.
    bool password_token_seen_ = false;
};

std::expected<void, std::string> Parser::step(int c) {
    switch (state_) {
    case State::scheme_start:
        if (is_ascii_alpha(c)) {
            buffer_ += detail::ascii_lower(static_cast<char>(c));
            state_ = State::scheme;
        } else {
            reconsume(State::no_scheme);
        }
        return {};

    case State::scheme:
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
            // The whole run of scheme characters at once.
            std::size_t end = position();
            while (end < in_.size()) {
                const char b = in_[end];
                if (!is_ascii_alpha(b) && !is_ascii_digit(b) && b != '+' && b != '-' && b != '.') {
                    break;
                }
                buffer_ += detail::ascii_lower(b);
                ++end;
            }
            p_ = static_cast<std::ptrdiff_t>(end) - 1;
        } else if (c == ':') {
            // Moving leaves the buffer in an unspecified state, so the clear that follows is
            // needed before it is used again.
            set_scheme(std::move(buffer_));
            buffer_.clear();
            // Tested before the other special cases because "file" is special as well, but has its
            // own rules for slashes, hosts and drive letters.
            if (url_.scheme == "file") {
                state_ = State::file;
            } else if (special() && base_ && base_->scheme == url_.scheme) {
                state_ = State::special_relative_or_authority;
            } else if (special()) {
                state_ = State::special_authority_slashes;
            } else if (remaining().starts_with('/')) {
                state_ = State::path_or_authority;
                ++p_;
            } else {
                url_.opaque_path = true;
                // Creates the one element that the opaque_path state appends to through path[0];
                // "mailto:x" ends with the path {"x"}.
                url_.path.assign(1, std::string());
                state_ = State::opaque_path;
            }
        } else {
            // Not a scheme after all: start over as a relative reference.
            buffer_.clear();
            state_ = State::no_scheme;
            // The increment in run brings this to 0, so text such as "abc/d" is read again from
            // its first byte.
            p_ = -1;
        }
        return {};

    case State::no_scheme:
        if (!base_) {
            return std::unexpected("relative URL without a base");
        }
        // A base with an opaque path has no segments to resolve against, so "#f" works with base
        // "mailto:x" while "y" and an empty input fail.
        if (base_->opaque_path && c != '#') {
            return std::unexpected("relative URL with a base that cannot be a base");
        }
        if (base_->opaque_path) {
            set_scheme(base_->scheme);
            url_.path = base_->path;
            url_.opaque_path = true;
            url_.query = base_->query;
            start_fragment();
        } else if (base_->scheme != "file") {
            // The byte is handed on unread, because the next state needs to see whether it is a
            // slash, "?", "#" or the start of a path.
            reconsume(State::relative);
        } else {
            reconsume(State::file);
        }
        return {};

    case State::special_relative_or_authority:
        if (c == '/' && remaining().starts_with('/')) {
            state_ = State::special_authority_ignore_slashes;
            ++p_;
        } else {
            reconsume(State::relative);
        }
        return {};

    case State::path_or_authority:
        if (c == '/') {
            state_ = State::authority;
        } else {
            reconsume(State::path);
        }
        return {};

    case State::relative:
        // Comes before is_slash, which accepts a backslash only once the special flag is set.
        set_scheme(base_->scheme);
        if (is_slash(c)) {
            state_ = State::relative_slash;
        } else {
            copy_authority_from_base();
            if (inherit_path_and_query(c)) {
                // The inherited last segment gives way to the new text: base path "/a/b/c" with
                // "d" becomes "/a/b", and the path state then adds "d".
                shorten_path();
                reconsume(State::path);
            }
        }
        return {};

    // A second slash means the input brings its own authority. After a single one the base's
    // authority is kept and the path starts empty, so "/x" replaces the base's whole path.
    case State::relative_slash:
        if (is_slash(c)) {
            state_ = special() ? State::special_authority_ignore_slashes : State::authority;
        } else {
            copy_authority_from_base();
            reconsume(State::path);
        }
        return {};

    case State::special_authority_slashes:
        state_ = State::special_authority_ignore_slashes;
        if (c == '/' && remaining().starts_with('/')) {
            ++p_;
        } else {
            --p_;
        }
        return {};

    case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
            reconsume(State::authority);
        }
        return {};

    case State::authority:
        // Skipped once an "@" has been seen, because the text after it must still be searched for
        // another "@" and checked for an empty host.
        if (buffer_.empty() && !at_sign_seen_ && !ends_authority(c)) {
            // No "@" before the end of the authority: it is all host, which the host state reads
            // from here without buffering it twice.
            std::size_t end = position();
            while (end < in_.size() && !ends_authority(static_cast<unsigned char>(in_[end])) &&
                   in_[end] != '@') {
                ++end;
            }
            if (end == in_.size() || in_[end] != '@') {
                reconsume(State::host);
                return {};
            }
        }
        if (c == '@') {
            if (at_sign_seen_) {
                // A further "@" shows that the previous one belonged to the credentials, so it is
                // put back in encoded form. In "a@b@h" the username is first "a", then the buffer
                // "%40b" extends it to "a%40b".
                buffer_.insert(0, "%40");
            }
            at_sign_seen_ = true;
            for (char b : buffer_) {
                // Only the first colon separates the two parts; later ones are encoded into the
                // password, so "u:p:q" gives "u" and "p%3Aq".
                if (b == ':' && !password_token_seen_) {
                    password_token_seen_ = true;
                    continue;
                }
                append_encoded(password_token_seen_ ? url_.password : url_.username,
                               static_cast<unsigned char>(b), EncodeSet::userinfo);
            }
            buffer_.clear();
        } else if (ends_authority(c)) {
            if (at_sign_seen_ && buffer_.empty()) {
                return std::unexpected("empty host");
            }
            p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
            buffer_.clear();
            state_ = State::host;
        } else {
            take_run([this](char b) { return b != '@' && !is_path_delimiter(b); });
        }
        return {};

    case State::host:
        if (c == ':' && !inside_brackets_) {
            // A port needs a host before it, for non-special schemes too.
            if (buffer_.empty()) {
                return std::unexpected("empty host");
            }
            if (auto set = set_host(buffer_); !set) {
                return set;
            }
            buffer_.clear();
            state_ = State::port;
        } else if (ends_authority(c)) {
            // Steps back so that path_start sees the delimiter, which may be a slash, "?", "#" or
            // the end of input.
            --p_;
            if (special() && buffer_.empty()) {
                return std::unexpected("empty host");
            }
            if (auto set = set_host(buffer_); !set) {
                return set;
            }
            buffer_.clear();
            state_ = State::path_start;
        } else if (c == '[' || c == ']' || c == ':') { // a colon here is inside brackets
            // The brackets stay in the buffer, so set_host receives "[::1]" whole. In "[::1]:80"
            // the flag is clear again at the last colon, which therefore starts the port.
            if (c == '[') {
                inside_brackets_ = true;
            } else if (c == ']') {
                inside_brackets_ = false;
            }
            buffer_ += static_cast<char>(c);
        } else {
            take_run([this](char b) {
                return b != '[' && b != ']' && b != ':' && !ends_authority(static_cast<unsigned char>(b));
            });
        }
        return {};

    case State::port:
        if (is_ascii_digit(c)) {
            buffer_ += static_cast<char>(c);
        } else if (ends_authority(c)) {
            if (!buffer_.empty()) {
                unsigned long port = 0;
                for (char d : buffer_) {
                    port = port * 10 + static_cast<unsigned long>(d - '0');
                    // Checked after each digit, so the value cannot exceed 655359 and a long run
                    // of digits cannot overflow. Leading zeros do no harm: "00080" is 80.
                    if (port > 65535) {
                        return std::unexpected("invalid port number");
                    }
                }
                if (default_port(url_.scheme) == port) {
                    url_.port.reset();
                } else {
                    url_.port = static_cast<std::uint16_t>(port);
                }
                buffer_.clear();
            }
            reconsume(State::path_start);
        } else {
            return std::unexpected("invalid port number");
        }
        return {};

    case State::file:
        // Repeats the scheme after "file:", but is needed when a relative input arrives here by
        // way of a file base.
        set_scheme("file");
        url_.host_kind = HostKind::empty;
        url_.host.clear();
        if (c == '/' || c == '\\') {
            state_ = State::file_slash;
        } else if (base_ && base_->scheme == "file") {
            url_.host_kind = base_->host_kind;
            url_.host = base_->host;
            if (inherit_path_and_query(c)) {
                if (!starts_with_windows_drive_letter(rest_from_pointer())) {
                    shorten_path();
                } else {
                    url_.path.clear();
                }
                reconsume(State::path);
            }
        } else {
            reconsume(State::path);
        }
        return {};

    case State::file_slash:
        if (c == '/' || c == '\\') {
            state_ = State::file_host;
        } else {
            if (base_ && base_->scheme == "file") {
                url_.host_kind = base_->host_kind;
                url_.host = base_->host;
                if (!starts_with_windows_drive_letter(rest_from_pointer()) && !base_->path.empty() &&
                    is_normalized_windows_drive_letter(base_->path[0])) {
                    url_.path.push_back(base_->path[0]);
                }
            }
            reconsume(State::path);
        }
        return {};

    case State::file_host:
        if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
            --p_;
            if (is_windows_drive_letter(buffer_)) {
                // The drive letter quirk: the buffer stays and becomes the first path segment.
                state_ = State::path;
            } else if (buffer_.empty()) {
                url_.host_kind = HostKind::empty;
                url_.host.clear();
                state_ = State::path_start;
            } else {
                if (auto set = set_host(buffer_); !set) {
                    return set;
                }
                if (url_.host == "localhost") {
                    url_.host_kind = HostKind::empty;
                    url_.host.clear();
                }
                buffer_.clear();
                state_ = State::path_start;
            }
        } else {
            buffer_ += static_cast<char>(c);
        }
        return {};

    case State::path_start:
        if (special()) {
            state_ = State::path;
            if (c != '/' && c != '\\') {
                --p_;
            }
        } else if (c == '?') {
            start_query();
        } else if (c == '#') {
            start_fragment();
        } else if (c != eof) {
            state_ = State::path;
            if (c != '/') {
                --p_;
            }
        }
        return {};

    case State::path:
        if (is_slash(c) || c == eof || c == '?' || c == '#') {
            const bool slash = is_slash(c);
            // Dot segments are recognised while still in the buffer, before anything is stored, so
            // they do not appear in the finished path.
            if (is_double_dot(buffer_)) {
                shorten_path();
                // A final ".." leaves a trailing slash: "/a/b/.." shortens to {"a"}, then gains an
                // empty segment and reads "/a/". When a slash follows, the next segment fills that
                // place.
                if (!slash) {
                    url_.path.emplace_back();
                }
            } else if (is_single_dot(buffer_)) {
                if (!slash) {
                    url_.path.emplace_back();
                }
            } else {
                if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
                    buffer_[1] = ':';
                }
                url_.path.push_back(std::move(buffer_));
            }
            // Needed in every branch: the dot branches leave their text in the buffer, and the
            // move leaves it unspecified.
            buffer_.clear();
            if (c == '?') {
                start_query();
            } else if (c == '#') {
                start_fragment();
            }
        } else {
            // Bytes that need no encoding are taken as a run; when the current byte is not one of
            // them, it is encoded alone. A non-ASCII character is thus encoded byte by byte, "é"
            // becoming "%C3%A9".
            if (!take_run([this](char b) {
                    return !is_path_delimiter(b) &&
                           !detail::in_encode_set(static_cast<unsigned char>(b), EncodeSet::path);
                })) {
                append_encoded(buffer_, static_cast<unsigned char>(c), EncodeSet::path);
            }
        }
        return {};

    case State::opaque_path:
        if (c == '?') {
            start_query();
        } else if (c == '#') {
            start_fragment();
        } else if (c == ' ') {
            // A space before a query or fragment is encoded so that it survives serialisation.
            auto next = remaining();
            // Just the last space before the delimiter is changed: "a:b  ?q" becomes "a:b %20?q".
            url_.path[0] += (next.starts_with('?') || next.starts_with('#')) ? "%20" : " ";
        } else if (c != eof) {
            append_encoded(url_.path[0], static_cast<unsigned char>(c), EncodeSet::c0_control);
        }
        return {};

    case State::query:
        if (c == '#' || c == eof) {
            // The raw query is encoded in one go at its end. Special schemes use a wider set,
            // which also encodes the apostrophe.
            append_encoded(*url_.query, buffer_, special() ? EncodeSet::special_query : EncodeSet::query);
            buffer_.clear();
            if (c == '#') {
                start_fragment();
            }
        } else {
            take_run([](char b) { return b != '#'; });
        }
        return {};

    case State::fragment:
        if (c != eof) {
            // The fragment runs to the end of the input.
            append_encoded(*url_.fragment, std::string_view(in_).substr(position()), EncodeSet::fragment);
            // The next step is then the end of input, where this state has nothing left to do.
            p_ = static_cast<std::ptrdiff_t>(in_.size()) - 1;
        }
        return {};
    }
    return {};
}

// An opaque path is written as it stands. Otherwise each segment gets a slash before it, so {"a",
// ""} gives "/a/" and no segments give an empty text.
std::string serialize_path(const Url& url) {
    if (url.opaque_path) {
        return url.path.empty() ? std::string() : url.path[0];
    }
    std::string out;
    for (const auto& segment : url.path) {
        out += '/';
        out += segment;
    }
    return out;
}

} // namespace

bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    if (scheme == "ftp") {
        return 21;
    }
    return std::nullopt;
}

std::string percent_decode(std::string_view text) {
    return detail::percent_decode(text);
}

namespace {

// The usual service address, "http(s)://host[:port][/path][?query][#fragment]" in plain printable
// ASCII that needs no lowering, decoding, percent-encoding or dot-segment removal, read in one
// pass into its parts. None when it is anything else; the full parser then reads it, and gives
// what this gives for the texts it takes.
std::optional<Url> parse_plain_web_address(std::string_view in) {
    // A single cursor runs through host, port, path, query and fragment in that order, each stage
    // starting where the last one stopped.
    std::size_t i = 0;
    Url url;
    if (in.starts_with("https://")) {
        url.scheme = "https";
        i = 8;
    } else if (in.starts_with("http://")) {
        url.scheme = "http";
        i = 7;
    } else {
        return std::nullopt;
    }
    // The host: lower-case letters, digits, hyphens and dots in non-empty labels, not ending in a
    // number (an IPv4 address) and without international labels.
    const std::size_t host_start = i;
    // Start of the current label, used to spot empty labels, an "xn--" prefix and the first
    // character of the last label.
    std::size_t label_start = i;
    while (i < in.size() && in[i] != ':' && in[i] != '/' && in[i] != '?' && in[i] != '#') {
        const char c = in[i];
        if (c == '.') {
            if (i == label_start)
                return std::nullopt;
            label_start = i + 1;
        } else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
            return std::nullopt;
        } else if (i == label_start && in.substr(i).starts_with("xn--")) {
            return std::nullopt;
        }
        ++i;
    }
    if (i == label_start || (in[label_start] >= '0' && in[label_start] <= '9'))
        return std::nullopt; // an empty last label, or one that may be a number
    url.host_kind = HostKind::domain;
    url.host.assign(in, host_start, i - host_start);
    if (i < in.size() && in[i] == ':') {
        std::uint32_t port = 0;
        std::size_t digits = 0;
        // Stops after six digits, so the number stays below 1000000 and cannot overflow; six
        // digits are then declined, even "000080", which the full parser can read.
        for (++i; i < in.size() && in[i] >= '0' && in[i] <= '9' && digits < 6; ++i, ++digits)
            port = port * 10 + static_cast<std::uint32_t>(in[i] - '0');
        if (digits == 0 || digits > 5 || port > 65535 ||
            (i < in.size() && in[i] != '/' && in[i] != '?' && in[i] != '#'))
            return std::nullopt;
        if (port != default_port(url.scheme))
            url.port = static_cast<std::uint16_t>(port);
    }
    // Fails for spaces, tabs, newlines and non-ASCII bytes, whether char is signed or not, so
    // accepted text needs none of the work done by preprocess.
    auto printable = [](char c) { return c > 0x20 && c < 0x7f; };
    // The path: segments of characters that the path keeps as they are, none a dot segment.
    if (i == in.size() || in[i] != '/') {
        url.path.emplace_back();
    } else {
        // Each round starts on a slash and stores what follows it, even when that is empty: "/a/"
        // gives "a" and "".
        while (i < in.size() && in[i] == '/') {
            const std::size_t start = ++i;
            while (i < in.size() && in[i] != '/' && in[i] != '?' && in[i] != '#') {
                const char c = in[i];
                if (!printable(c) || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' || c == '}' ||
                    c == '\\' || c == '%')
                    return std::nullopt; // '%' may hide a dot segment
                ++i;
            }
            const auto segment = in.substr(start, i - start);
            if (segment == "." || segment == "..")
                return std::nullopt;
            url.path.emplace_back(segment);
        }
    }
    if (i < in.size() && in[i] == '?') {
        const std::size_t start = ++i;
        while (i < in.size() && in[i] != '#') {
            const char c = in[i];
            // The apostrophe is declined here but not in the path or fragment, because the query
            // of a special scheme encodes it.
            if (!printable(c) || c == '"' || c == '<' || c == '>' || c == '\'')
                return std::nullopt;
            ++i;
        }
        url.query.emplace(in.substr(start, i - start));
    }
    if (i < in.size() && in[i] == '#') {
        const auto fragment = in.substr(i + 1);
        for (char c : fragment) {
            if (!printable(c) || c == '"' || c == '<' || c == '>' || c == '`')
                return std::nullopt;
        }
        url.fragment.emplace(fragment);
    }
    return url;
}

} // namespace

namespace detail {

std::expected<Url, std::string> parse_without_shortcut(std::string_view input, const Url* base) {
    return Parser(preprocess(input), base).run();
}

} // namespace detail

std::expected<Url, std::string> parse(std::string_view input, const Url* base) {
    // An absolute http(s) address does not depend on the base.
    if (auto plain = parse_plain_web_address(input))
        return std::move(*plain);
    // Relative references, other schemes and malformed input all come this way; the shortcut
    // reports no errors and merely declines.
    return detail::parse_without_shortcut(input, base);
}

bool Url::is_special() const {
    return is_special_scheme(scheme);
}

std::optional<std::uint16_t> Url::port_or_default() const {
    return port ? port : default_port(scheme);
}

std::string Url::href() const {
    std::string out = scheme;
    out += ':';
    // Also true for an empty host, so file URLs keep their "//", while "mailto:x" has none.
    if (has_host()) {
        out += "//";
        if (has_credentials()) {
            out += username;
            // A username without a password is written without a colon; a password alone gives
            // ":p@".
            if (!password.empty()) {
                out += ':';
                out += password;
            }
            out += '@';
        }
        out += host;
        if (port) {
            out += ':';
            out += std::to_string(*port);
        }
    } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
        // Keeps "//" at the start of the path from reading as an authority.
        out += "/.";
    }
    out += serialize_path(*this);
    // Tests presence, not content, so a URL parsed with a bare "?" keeps it here although search()
    // returns an empty text for it.
    if (query) {
        out += '?';
        out += *query;
    }
    if (fragment) {
        out += '#';
        out += *fragment;
    }
    return out;
}

std::string Url::host_and_port() const {
    return port ? host + ":" + std::to_string(*port) : host;
}

std::string Url::port_text() const {
    return port ? std::to_string(*port) : std::string();
}

std::string Url::pathname() const {
    return serialize_path(*this);
}

std::string Url::search() const {
    return query && !query->empty() ? "?" + *query : std::string();
}

std::string Url::hash() const {
    return fragment && !fragment->empty() ? "#" + *fragment : std::string();
}

Origin Url::origin() const {
    if (scheme == "blob") {
        // The origin of the URL inside a blob URL, when that is an http(s) URL.
        auto inner = parse(serialize_path(*this));
        if (inner && (inner->scheme == "http" || inner->scheme == "https")) {
            return inner->origin();
        }
        return {};
    }
    // The file scheme is left out although it is special, so file URLs get an opaque origin like
    // the remaining schemes.
    if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss") {
        // The values follow the order of the fields in Origin; the leading false marks it as not
        // opaque.
        return Origin{false, scheme, host, port};
    }
    return {};
}

std::string Origin::serialize() const {
    if (opaque) {
        return "null";
    }
    std::string out = scheme + "://" + host;
    if (port) {
        out += ':';
        out += std::to_string(*port);
    }
    return out;
}

bool Origin::same_origin(const Origin& other) const {
    // An opaque origin does not match even itself, so this is not an equality test for lookups.
    // Ports compare as stored, with a default port absent on both sides after parsing.
    return !opaque && !other.opaque && scheme == other.scheme && host == other.host && port == other.port;
}

} // namespace qelt::url
