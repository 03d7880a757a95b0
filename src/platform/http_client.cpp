/*
 * Runs HTTP requests through libcurl's blocking easy interface and decodes reply bytes into UTF-8
 * text. One call to perform checks the request, then loops over hops: it configures the handle
 * afresh, lets curl call back into a Transfer, and afterwards returns the head, returns a Failure,
 * or works out the next address. Redirects are handled in that loop and not by curl, so that the
 * caller's policy applies, credentials stay with the first origin and the body can be restarted.
 * The curl initialization, the shared caches and the trust bundle belong to the whole process and
 * have their own locking. fetch builds on perform and collects the body in memory, while the text
 * decoding works on plain bytes and needs no transfer.
 */
#include "platform/http_client.hpp"

#include "base/log.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <fstream>
#include <iconv.h>
#include <mutex>
#include <sstream>

namespace qelt::platform::http {

namespace {

using Clock = std::chrono::steady_clock;

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using CurlUrlPtr = std::unique_ptr<CURLU, CurlUrlDeleter>;

// Must run before a handle is created. call_once makes threads that arrive during the first
// initialization wait until it has finished, so none of them sees curl half set up.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One connection cache, TLS session cache and name cache for every request of the process, so that
// requests to a host reuse its open connection: a new TLS connection costs a handshake and the
// loading of the whole trust store, tens of milliseconds on a small request. The share is used
// from many threads at once; each kind of data has its own lock.
CURLSH* shared_caches() {
    // Static, so that the lambdas below can reach the mutexes without a capture. A lambda with
    // captures would not convert to the plain function pointer that curl expects.
    static std::mutex locks[CURL_LOCK_DATA_LAST];
    // The initializer runs once even when threads race for it. A null share is kept as the result,
    // and a handle that is given a null share simply uses its own caches.
    static CURLSH* share = [] {
        CURLSH* s = curl_share_init();
        if (!s)
            return s;
        // The unary plus turns the lambda into a function pointer, which is needed because
        // curl_share_setopt takes variadic arguments. The access kind is ignored, so shared
        // readers take the mutex exclusively too.
        curl_share_setopt(
            s, CURLSHOPT_LOCKFUNC,
            +[](CURL*, curl_lock_data data, curl_lock_access, void*) { locks[data].lock(); });
        curl_share_setopt(
            s, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void*) { locks[data].unlock(); });
        curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        return s;
    }();
    return share;
}

// Changes ASCII letters only, so the result does not depend on the process locale, and bytes of
// multi-byte characters pass unchanged.
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The sizes are compared first because std::equal reads as many characters from b as a has.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
    return out;
}

// The line ending is stripped at the back only, which is enough for a bare CRLF line to become
// empty. The result is a view into the argument's characters and is valid only as long as they
// are.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// A header value may hold visible characters, spaces and tabs; CR, LF and the other control
// characters would let a value end the header line early.
bool valid_header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would count as control
        // characters. As unsigned values they pass, so UTF-8 text is accepted in a value.
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

// Accepts the characters of an HTTP token and refuses an empty name. A colon or space in a name
// would change where the name ends on the wire.
bool valid_header_name(std::string_view name) {
    static constexpr std::string_view specials = "!#$%&'*+-.^_`|~";
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               specials.find(c) != std::string_view::npos;
    });
}

// ---- trust ----------------------------------------------------------------------------------

struct Trust {
    // Guards both fields below. The string is const and shared, so a running transfer can keep the
    // bundle it started with while another thread installs a new one.
    std::mutex lock;
    bool loaded = false;
    // The system bundle followed by the extra certificate; none when no extra certificate is set, in
    // which case curl's own defaults (the system bundle and folder) apply.
    std::shared_ptr<const std::string> blob;
};

Trust& trust() {
    static Trust instance;
    return instance;
}

Result<std::string> read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("cannot read " + path.string() + ": " + std::strerror(errno));
    std::ostringstream out;
    // An empty file yields an empty string: the insertion then only sets a fail bit on the stream,
    // which str() does not consult.
    out << in.rdbuf();
    return out.str();
}

// Asks curl for the bundle path it was built with and falls back to a fixed path when curl reports
// none. The string belongs to the handle, but the returned path copies it before the handle is
// cleaned up.
std::filesystem::path system_bundle_path() {
    global_init();
    CurlPtr handle(curl_easy_init());
    char* path = nullptr;
    if (handle && curl_easy_getinfo(handle.get(), CURLINFO_CAINFO, &path) == CURLE_OK && path && *path)
        return path;
    return "/etc/ssl/certs/ca-certificates.crt";
}

// Builds the complete bundle first and swaps it in last, so a file that cannot be read or holds no
// certificate leaves the current trust as it was. Passing no file clears the blob and returns to
// curl's defaults.
Status install_extra_ca(std::optional<std::filesystem::path> pem_file) {
    std::shared_ptr<const std::string> blob;
    if (pem_file) {
        auto extra = read_whole(*pem_file);
        if (!extra)
            return fail(extra.error());
        if (extra->find("-----BEGIN CERTIFICATE-----") == std::string::npos)
            return fail(pem_file->string() + " holds no PEM certificate");
        std::string combined;
        // An unreadable system bundle is not an error here: the blob then holds the extra
        // certificate alone.
        if (auto system = read_whole(system_bundle_path()))
            combined = std::move(*system);
        // Without this newline, a bundle that lacks a final one would have its last END line
        // joined to the first BEGIN line of the extra file.
        combined += "\n";
        combined += *extra;
        blob = std::make_shared<const std::string>(std::move(combined));
    }
    std::lock_guard guard(trust().lock);
    trust().blob = std::move(blob);
    trust().loaded = true;
    return {};
}

std::shared_ptr<const std::string> current_trust_blob() {
    {
        // The guard must end with this block. load_trust_from_environment locks the same mutex,
        // which is not recursive, so calling it with the lock held would deadlock.
        std::lock_guard guard(trust().lock);
        if (trust().loaded)
            return trust().blob;
    }
    log_failure(stderr_log(), "[tls] extra CA not loaded", load_trust_from_environment());
    std::lock_guard guard(trust().lock);
    return trust().blob;
}

// ---- addresses ------------------------------------------------------------------------------

struct Origin {
    // origin_of stores scheme and host in lower case and fills in the default port, so the
    // memberwise comparison treats an https address without a port and the same host with port 443
    // as one origin.
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

// Gives nothing when curl cannot parse the address. With flags 0 this includes an address without
// a scheme or with a scheme that curl does not support.
std::optional<Origin> origin_of(const std::string& url) {
    CurlUrlPtr parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    // Copies one component out of the parsed address and frees curl's string, which the caller of
    // curl_url_get owns.
    auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* value = nullptr;
        if (curl_url_get(parsed.get(), which, &value, flags) != CURLUE_OK || !value)
            return std::nullopt;
        std::string text(value);
        curl_free(value);
        return text;
    };
    auto scheme = part(CURLUPART_SCHEME, 0);
    auto host = part(CURLUPART_HOST, 0);
    auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host)
        return std::nullopt;
    return Origin{lowered(*scheme), lowered(*host), port.value_or("")};
}

// ---- one hop --------------------------------------------------------------------------------

bool is_redirect_status(long status) {
    // Other 3xx codes, such as 300 and 304, are missing here on purpose of the test in follows:
    // they reach the caller as ordinary replies even if they carry a Location.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The state of one perform call, which the curl callbacks reach through their user pointer, so it
// must stay at one address while curl runs. A callback that wants to stop records the reason in a
// field and returns curl's abort value; perform reads those fields once curl has returned. The
// request and sink are held by reference and must outlive it.
struct Transfer {
    const Request& request;
    const Sink& sink;
    CURL* handle = nullptr;
    Clock::time_point started = Clock::now();

    // Per hop.
    ResponseHead head;
    bool head_done = false;        // this hop's head is complete
    bool redirect_pending = false; // this hop is a redirect to follow: its body is dropped
    bool body_in_flight = false;   // the request body is sent on this hop
    std::string_view piece;        // the rest of the body piece being sent
    std::uint64_t body_sent = 0;
    BodySource body; // this hop's body source
    int hops = 0;    // redirects followed so far

    // Whole transfer.
    bool head_delivered = false;
    bool aborted = false;
    bool head_timed_out = false;
    bool stalled = false;
    std::optional<std::string> sink_error;
    std::optional<std::string> source_error;
    std::uint64_t body_received = 0;
    // The byte count and time at which the current stall window began. on_progress compares
    // against them and moves them on together.
    std::uint64_t stall_mark_bytes = 0;
    Clock::time_point stall_mark_time{};

    bool abort_fired() const {
        return (request.abort && request.abort->fired()) || (request.stop && request.stop->aborted());
    }

    // Clears what belongs to a single hop. The body source is left alone because perform renews it
    // when a redirect keeps the body, and started is left alone so that the time limits cover the
    // whole chain of redirects.
    void start_hop(bool with_body) {
        head = {};
        head_done = false;
        redirect_pending = false;
        body_in_flight = with_body;
        piece = {};
        body_sent = 0;
    }

    // Decides whether the reply just read is an intermediate step or the result. It reads the
    // collected headers, so it may be called only once the head is complete.
    bool follows(long status) const {
        if (request.redirects.mode == RedirectMode::none || !is_redirect_status(status))
            return false;
        if (!head.header("location"))
            return false;
        // With a limit of 3 and final_after_limit set, the fourth redirect finds hops at 3 and is
        // delivered to the caller as the reply. Without the flag it is followed from here, and
        // perform then fails with too many redirects.
        if (request.redirects.final_after_limit && hops >= request.redirects.limit)
            return false;
        // A streamed body cannot be sent again, so a redirect that keeps the method and body ends here.
        if ((status == 307 || status == 308) && request.body_length && !request.rewind_body)
            return false;
        return true;
    }

    // curl passes one header line per call, ending included, and treats a return value other than
    // the line's length as an error. That is how the 0 below stops the transfer.
    size_t on_header_line(std::string_view line) {
        if (head_done)
            return line.size(); // trailers
        // A status line starts a new head, so fields of an interim reply do not leak into the real
        // one. The reason is the text after the second space: "HTTP/1.1 404 Not Found" gives "Not
        // Found", and a reply without such text gives an empty string.
        if (line.starts_with("HTTP/")) {
            head.headers.clear();
            auto space = line.find(' ');
            auto second = space == std::string_view::npos ? space : line.find(' ', space + 1);
            head.reason = second == std::string_view::npos ? "" : std::string(trim(line.substr(second + 1)));
            return line.size();
        }
        auto content = trim(line);
        if (content.empty()) {
            long status = 0;
            curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
            if (status < 200)
                return line.size(); // an interim reply; the real one follows
            head.status = status;
            head_done = true;
            // A redirect to follow never reaches the sink and does not set head_delivered, so the
            // head timeout keeps running on the next hop.
            if (follows(status)) {
                redirect_pending = true;
                return line.size();
            }
            char* effective = nullptr;
            curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
            head.url = effective ? effective : "";
            head_delivered = true;
            // The stall clock starts at the delivered head. The time spent waiting for the reply
            // counts against the head timeout and not against the first stall window.
            stall_mark_time = Clock::now();
            stall_mark_bytes = body_received;
            if (sink.on_head) {
                if (auto status_ok = sink.on_head(head); !status_ok) {
                    sink_error = status_ok.error();
                    return 0;
                }
            }
            return line.size();
        }
        // A line that begins with a space or tab continues the previous header's value. The parts
        // are joined by a single space, whatever the indentation was.
        if ((line.front() == ' ' || line.front() == '\t') && !head.headers.empty()) {
            head.headers.back().value += " ";
            head.headers.back().value += content;
            return line.size();
        }
        // Splits at the first colon, so a value such as an address or a time keeps its own colons.
        // A line without a colon is dropped.
        auto colon = content.find(':');
        if (colon != std::string_view::npos)
            head.headers.push_back(
                {std::string(trim(content.substr(0, colon))), std::string(trim(content.substr(colon + 1)))});
        return line.size();
    }

    size_t on_body(std::string_view bytes) {
        if (abort_fired()) {
            aborted = true;
            return CURL_WRITEFUNC_ERROR;
        }
        // Reporting the bytes as taken lets the hop finish normally. An error here would end the
        // transfer instead of moving on to the next address.
        if (redirect_pending)
            return bytes.size();
        body_received += bytes.size();
        if (sink.on_body) {
            if (auto status_ok = sink.on_body(bytes); !status_ok) {
                sink_error = status_ok.error();
                return CURL_WRITEFUNC_ERROR;
            }
        }
        return bytes.size();
    }

    // curl asks to start the body again when it resends the request, as it does on a reused
    // connection that the server had already closed. Only a body with a fresh source can start
    // again; any other seek is refused, and curl then reports the failure.
    int on_seek(curl_off_t offset, int origin) {
        if (offset != 0 || origin != SEEK_SET || !request.rewind_body)
            return CURL_SEEKFUNC_CANTSEEK;
        body = request.rewind_body();
        // The rest of the old piece must go as well: it is a view into the previous source's
        // bytes, and sending it would put stale data at the start of the new body.
        piece = {};
        body_sent = 0;
        return CURL_SEEKFUNC_OK;
    }

    // Copies from the current piece and asks the source for another only when that is used up.
    // With room for 100 bytes, a piece of 250 goes out as 100, 100 and 50. The source must
    // therefore keep a piece's bytes valid until it is called again. Returning 0 tells curl that
    // the body has ended.
    size_t on_read(char* buffer, size_t room) {
        if (abort_fired()) {
            aborted = true;
            return CURL_READFUNC_ABORT;
        }
        if (!body_in_flight || !body)
            return 0;
        const std::uint64_t declared = request.body_length.value_or(0);
        if (piece.empty()) {
            auto next = body();
            if (!next) {
                source_error = next.error();
                return CURL_READFUNC_ABORT;
            }
            piece = *next;
            // An empty piece means the end of the source, so a source must not return one in the
            // middle of a body.
            if (piece.empty()) {
                if (body_sent != declared) {
                    source_error = "the request body ended before its declared length";
                    return CURL_READFUNC_ABORT;
                }
                return 0;
            }
            // Each piece is checked before it is accepted, so body_sent never exceeds declared and
            // the subtraction cannot wrap. With 10 bytes declared and 8 sent, a piece of 3 is
            // refused because only 2 remain.
            if (piece.size() > declared - body_sent) {
                source_error = "the request body ran past its declared length";
                return CURL_READFUNC_ABORT;
            }
        }
        size_t count = std::min(room, piece.size());
        std::memcpy(buffer, piece.data(), count);
        piece.remove_prefix(count);
        body_sent += count;
        return count;
    }

    // curl also calls this while no bytes move, so an abort or a time limit is noticed on a silent
    // connection. A nonzero return makes curl end the transfer.
    int on_progress() {
        if (abort_fired()) {
            aborted = true;
            return 1;
        }
        auto now = Clock::now();
        if (!head_delivered && request.head_timeout.count() > 0 && now - started >= request.head_timeout) {
            head_timed_out = true;
            return 1;
        }
        if (head_delivered && request.stall_window.count() > 0) {
            // Windows follow one another and do not slide. With a window of 10 seconds and
            // stall_bytes at 1000, a window that brought 999 bytes ends the transfer, and one that
            // brought 1000 starts the next window from the current count.
            if (now - stall_mark_time >= request.stall_window) {
                if (body_received - stall_mark_bytes < request.stall_bytes) {
                    stalled = true;
                    return 1;
                }
                stall_mark_time = now;
                stall_mark_bytes = body_received;
            }
        }
        return 0;
    }
};

// These functions give curl the C linkage it calls with and pass on to the Transfer set as user
// data. The data is not zero-terminated; its length is size times count.
extern "C" size_t header_cb(char* data, size_t size, size_t count, void* user) {
    return static_cast<Transfer*>(user)->on_header_line(std::string_view(data, size * count));
}
extern "C" size_t write_cb(char* data, size_t size, size_t count, void* user) {
    return static_cast<Transfer*>(user)->on_body(std::string_view(data, size * count));
}
extern "C" size_t read_cb(char* buffer, size_t size, size_t count, void* user) {
    return static_cast<Transfer*>(user)->on_read(buffer, size * count);
}
extern "C" int seek_cb(void* user, curl_off_t offset, int origin) {
    return static_cast<Transfer*>(user)->on_seek(offset, origin);
}
extern "C" int progress_cb(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->on_progress();
}

// The no-proxy list: the user's own, plus loopback names, which never go through a proxy.
std::string no_proxy_list() {
    std::string list = "localhost,127.0.0.1,::1";
    // Setting curl's no-proxy option replaces its own reading of these variables, so their value
    // has to be merged here. The lower-case name wins, and the second is read only if the first is
    // unset or empty.
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const char* value = std::getenv(name); value && *value) {
            list += ",";
            list += value;
            break;
        }
    }
    return list;
}

// Copies head_delivered so that the caller can tell whether the sink may already have seen the
// reply. It is true even when on_head itself reported the error.
Failure failure(FailureKind kind, const Transfer& transfer, std::string text) {
    return Failure{kind, transfer.head_delivered, std::move(text)};
}

} // namespace

// ---- public ---------------------------------------------------------------------------------

BodySource body_from_bytes(std::shared_ptr<const std::string> bytes) {
    // The flag is shared by copies of the returned function, so copying a source does not rewind
    // it: once one copy has delivered the bytes, the others report the end. The function also
    // holds the bytes, which keeps the returned view valid.
    auto done = std::make_shared<bool>(false);
    return [bytes = std::move(bytes), done]() -> Result<std::string_view> {
        if (*done)
            return std::string_view{};
        *done = true;
        return std::string_view(*bytes);
    };
}

// Ignores case in the name and returns the first match; later headers of the same name are not
// joined to it.
std::optional<std::string> ResponseHead::header(std::string_view name) const {
    for (const auto& entry : headers)
        if (iequals(entry.name, name))
            return entry.value;
    return std::nullopt;
}

// Returns nothing for a missing, malformed or overflowing value, so a caller cannot mistake one of
// these for a length of zero. One leading plus sign is accepted.
std::optional<std::uint64_t> ResponseHead::content_length() const {
    auto value = header("content-length");
    if (!value)
        return std::nullopt;
    std::string_view digits = *value;
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    std::uint64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the arithmetic cannot wrap. After 1844674407370955161, a
        // digit 5 gives exactly the largest 64-bit value and passes, while a digit 6 lowers the
        // bound by one and is refused.
        if (number > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        number = number * 10 + digit;
    }
    return number;
}

Status load_trust_from_environment() {
    const char* file = std::getenv("QELT_CA_FILE");
    if (!file || !*file)
        return install_extra_ca(std::nullopt);
    auto installed = install_extra_ca(std::filesystem::path(file));
    if (!installed) {
        // Keep the system trust; the caller reports the failure.
        std::lock_guard guard(trust().lock);
        // Without this, current_trust_blob would read the same failing file again on every
        // request.
        trust().loaded = true;
    }
    return installed;
}

// Applies to transfers that start later; a running one keeps its own reference to the old bundle.
// A successful call also marks the trust as loaded, so the environment variable is no longer
// consulted on first use.
Status set_extra_ca(std::optional<std::filesystem::path> pem_file) {
    return install_extra_ca(std::move(pem_file));
}

// Blocks until the final reply has ended and calls the sink and body source on the calling thread.
// An HTTP error status such as 404 is a normal result here, returned as a head; a Failure means
// that the exchange itself did not complete or was stopped.
std::expected<ResponseHead, Failure> perform(const Request& request, const Sink& sink) {
    global_init();
    // Everything is checked before a connection is opened. The error text names the header but
    // leaves out its value.
    for (const auto& header : request.headers) {
        if (!valid_header_name(header.name) || !valid_header_value(header.value))
            return std::unexpected(
                Failure{FailureKind::invalid_request, false, "invalid header value: " + header.name});
    }
    if (!valid_header_value(request.bearer_token))
        return std::unexpected(
            Failure{FailureKind::invalid_request, false, "invalid header value: Authorization"});

    CurlPtr owned(curl_easy_init());
    if (!owned)
        return std::unexpected(Failure{FailureKind::invalid_request, false, "builder error"});
    Transfer transfer{request, sink};
    transfer.handle = owned.get();
    transfer.body = request.body;
    CURL* handle = owned.get();

    // Held for the whole call, because curl receives a pointer into this string and makes no copy.
    const auto ca_blob = current_trust_blob();
    const std::string no_proxy = no_proxy_list();
    const auto first_origin = origin_of(request.url);
    if (!first_origin)
        return std::unexpected(Failure{FailureKind::invalid_request, false, "invalid URL: " + request.url});
    if (first_origin->scheme != "http" && first_origin->scheme != "https")
        return std::unexpected(Failure{FailureKind::invalid_request, false, "unsupported URL scheme"});

    std::string url = request.url;
    std::string method = request.method;
    bool with_body = request.body_length.has_value();
    bool credentials = true;
    bool body_dropped = false; // a redirect turned the request into a GET: its body headers go too
    char error_buffer[CURL_ERROR_SIZE];

    for (;;) {
        // Clears every option but keeps open connections, so a setting of the previous hop, such
        // as an upload, cannot carry over. In return, all options must be set again on each pass.
        curl_easy_reset(handle);
        transfer.start_hop(with_body);
        error_buffer[0] = '\0';

        // curl keeps the pointer to this list without copying it, so the list has to live until
        // curl_easy_perform has returned.
        SlistPtr headers;
        auto add = [&](const std::string& line) {
            // The list is released first because appending usually returns the same head pointer.
            // Resetting to a pointer that is still owned would free the list in use.
            headers.reset(curl_slist_append(headers.release(), line.c_str()));
        };
        bool has_expect = false;
        for (const auto& header : request.headers) {
            bool sensitive = iequals(header.name, "authorization") || iequals(header.name, "cookie");
            if (sensitive && !credentials)
                continue;
            if (body_dropped &&
                (iequals(header.name, "content-type") || iequals(header.name, "content-length")))
                continue;
            if (iequals(header.name, "expect"))
                has_expect = true;
            // curl reads a name followed by a colon and nothing else as a request to remove that
            // header. The form with a semicolon sends the header with an empty value.
            add(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
        }
        if (credentials && !request.bearer_token.empty())
            add("Authorization: Bearer " + request.bearer_token);
        if (!has_expect)
            add("Expect:"); // no 100-continue round trip

        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_SHARE, shared_caches());
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        // Keeps curl from using signals for its timeouts, which would not suit a process that runs
        // transfers on several threads.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        if (ca_blob) {
            // The small struct is copied by curl, but with the no-copy flag the certificate bytes
            // are not; ca_blob above keeps them alive.
            curl_blob blob{const_cast<char*>(ca_blob->data()), ca_blob->size(), CURL_BLOB_NOCOPY};
            curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
        }
        curl_easy_setopt(handle, CURLOPT_NOPROXY, no_proxy.c_str());
        // Otherwise a proxy's reply to CONNECT would reach on_header_line, and its blank line
        // would complete the head before the real server had answered.
        curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(handle, CURLOPT_USERAGENT, request.user_agent.c_str());
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 256L * 1024);
        curl_easy_setopt(handle, CURLOPT_UPLOAD_BUFFERSIZE, 256L * 1024);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, header_cb);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_cb);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, read_cb);
        curl_easy_setopt(handle, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_SEEKFUNCTION, seek_cb);
        curl_easy_setopt(handle, CURLOPT_SEEKDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, progress_cb);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
        // curl calls the progress function only with this set to 0. Aborts on an idle connection,
        // the head timeout and the stall check all depend on it.
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        if (request.connect_timeout.count() > 0)
            curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                             static_cast<long>(request.connect_timeout.count()));
        if (request.total_timeout.count() > 0) {
            // The total limit covers all hops, so each gets what is left. The floor of 1 matters
            // because curl takes 0 as no limit: with 30000 ms allowed and 30500 used, the rest is
            // -500 and becomes 1.
            auto left = request.total_timeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    Clock::now() - transfer.started);
            curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS,
                             static_cast<long>(std::max<std::int64_t>(1, left.count())));
        }

        const bool bodyless_method = method == "GET" || method == "HEAD";
        // A method such as POST without a body also takes this branch and declares a length of 0.
        // Method names are compared exactly, so they have to be in upper case.
        if (with_body || (!bodyless_method && method != "DELETE" && method != "OPTIONS")) {
            curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE,
                             static_cast<curl_off_t>(with_body ? *request.body_length : 0));
            // An upload is a PUT by default in curl; other methods only replace the name on the
            // request line.
            if (method != "PUT")
                curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
        } else if (method == "HEAD") {
            // Tells curl that no body will follow the head. Sending HEAD merely as a custom name
            // would leave it waiting for the announced bytes.
            curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        } else if (method == "GET") {
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
        }

        CURLcode code = curl_easy_perform(handle);
        std::string detail = error_buffer;

        // The recorded reasons are tested before curl's code, since a callback that stops the
        // transfer shows up there only as a general write, read or callback error. The second
        // condition covers an abort that fired while curl failed for another reason; a transfer
        // that finished successfully is not discarded for it.
        if (transfer.aborted || (code != CURLE_OK && transfer.abort_fired()))
            return std::unexpected(failure(FailureKind::aborted, transfer, "cancelled"));
        if (transfer.sink_error)
            return std::unexpected(failure(FailureKind::sink, transfer, *transfer.sink_error));
        if (transfer.source_error)
            return std::unexpected(failure(FailureKind::source, transfer, *transfer.source_error));
        if (transfer.head_timed_out)
            return std::unexpected(
                failure(FailureKind::timeout, transfer, "no reply head within the time limit"));
        if (transfer.stalled)
            return std::unexpected(failure(FailureKind::stalled, transfer, "the reply body stalled"));
        if (code != CURLE_OK) {
            // The remaining errors are sorted by how far the exchange got: before the head was
            // delivered they count as connection failures, which includes name lookup and TLS, and
            // after it as body failures.
            FailureKind kind = FailureKind::connect;
            if (code == CURLE_OPERATION_TIMEDOUT)
                kind = FailureKind::timeout;
            else if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL)
                kind = FailureKind::invalid_request;
            else if (transfer.head_delivered)
                kind = FailureKind::body;
            return std::unexpected(failure(kind, transfer, curl_error_text(code, detail)));
        }
        if (!transfer.head_done)
            return std::unexpected(failure(FailureKind::connect, transfer, "the server sent no reply"));
        if (!transfer.redirect_pending)
            return transfer.head;

        // Follow the redirect under the caller's policy.
        char* next = nullptr;
        // With following switched off, curl reports here the absolute address it made from the
        // Location header, so a relative one is already resolved. The string belongs to the
        // handle.
        curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &next);
        if (!next)
            return std::unexpected(
                failure(FailureKind::redirect, transfer, "a redirect without a usable address"));
        if (++transfer.hops > request.redirects.limit)
            return std::unexpected(failure(FailureKind::redirect, transfer, "too many redirects"));
        auto next_origin = origin_of(next);
        if (!next_origin || (next_origin->scheme != "http" && next_origin->scheme != "https"))
            return std::unexpected(
                failure(FailureKind::redirect, transfer, "a redirect to an unsupported address"));
        // Tests the target of each redirect, not the address the caller started with.
        if (request.redirects.mode == RedirectMode::https_only && next_origin->scheme != "https")
            return std::unexpected(
                failure(FailureKind::redirect, transfer, "a redirect to a non-https address"));
        if (request.redirects.allows) {
            auto parsed = url::parse(next);
            // An address that cannot be parsed counts as refused, so the callback only sees parsed
            // ones.
            if (!parsed || !request.redirects.allows(*parsed))
                return std::unexpected(
                    failure(FailureKind::redirect, transfer,
                            "url not allowed: " + (parsed ? parsed->href() : std::string(next))));
        }
        // Compared with the first origin, not the previous hop. The flag is never set back, so a
        // chain that leaves the origin and returns to it continues without credentials.
        if (!(*next_origin == *first_origin))
            credentials = false;
        long status = transfer.head.status;
        // A 303 turns every method but HEAD into GET, while 301 and 302 do so only for POST. A 307
        // or 308 keeps method and body.
        if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
            method = "GET";
            with_body = false;
            body_dropped = true;
        } else if (with_body && request.rewind_body) {
            // The hop just finished may have used up the source, so the next one gets a fresh one.
            transfer.body = request.rewind_body();
        }
        // Copies the address before the next pass resets the handle that owns it.
        url = next;
    }
}

// Runs perform with a sink that has no head callback and gathers the body in memory. On failure
// the part already collected is discarded.
std::expected<Response, Failure> fetch(const Request& request, std::size_t max_body) {
    Response response;
    Sink sink{
        nullptr,
        [&](std::string_view bytes) -> Status {
            // Tested before appending, so the stored body never exceeds the limit. With a limit of
            // 10 and 8 bytes held, 2 more fit, while 3 more end the transfer as a sink failure.
            if (response.body.size() + bytes.size() > max_body)
                return fail("the reply body is too large");
            response.body.append(bytes);
            return {};
        },
    };
    auto head = perform(request, sink);
    if (!head)
        return std::unexpected(head.error());
    response.head = std::move(*head);
    return response;
}

std::optional<std::string> charset_of(std::string_view content_type) {
    auto semicolon = content_type.find(';');
    while (semicolon != std::string_view::npos) {
        auto rest = content_type.substr(semicolon + 1);
        auto next = rest.find(';');
        auto parameter = trim(rest.substr(0, next));
        // Moves on before any continue below, and turns the position within rest back into one
        // within content_type. In "text/html; a=b; charset=UTF-8" the first semicolon is at 9 and
        // next is 4, so the second is at 9 + 1 + 4 = 14.
        semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;
        auto equals = parameter.find('=');
        if (equals == std::string_view::npos || !iequals(trim(parameter.substr(0, equals)), "charset"))
            continue;
        auto value = trim(parameter.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.empty())
            return std::nullopt;
        // Lower case, because decode_text compares the label with lower-case names.
        return lowered(value);
    }
    return std::nullopt;
}

namespace {

void append_replacement(std::string& out) {
    out += "\xEF\xBF\xBD";
}

// UTF-8 with every malformed sequence replaced by U+FFFD (one per maximal invalid subpart).
std::string sanitize_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        int need = 0;
        // The range allowed for the next byte. Only the first byte after the lead can have a
        // narrower one: E0 and F0 raise the lower bound against overlong forms, ED lowers the
        // upper one against surrogates, and F4 against values above U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        } else {
            // Stray continuation bytes and leads that cannot begin a valid sequence (C0, C1 and F5
            // upward) are replaced one at a time.
            append_replacement(out);
            ++i;
            continue;
        }
        size_t j = i + 1;
        int got = 0;
        while (got < need && j < bytes.size()) {
            auto byte = static_cast<unsigned char>(bytes[j]);
            // The byte that does not fit is left for the next round. E2 82 41 gives one
            // replacement for E2 82, and then 41 is read as the letter A.
            if (byte < low || byte > high)
                break;
            low = 0x80;
            high = 0xBF;
            ++j;
            ++got;
        }
        if (got == need)
            out.append(bytes.substr(i, j - i));
        else
            append_replacement(out);
        i = j;
    }
    return out;
}

struct IconvDeleter {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// Windows-1252 assigns printable characters to most of 80 to 9F, where ISO-8859-1 has control
// codes, so byte 80 becomes the euro sign. Other labels go to iconv unchanged.
std::string iconv_name(const std::string& label) {
    // Labels that the web treats as Windows-1252.
    if (label == "iso-8859-1" || label == "latin1" || label == "us-ascii" || label == "ascii" ||
        label == "l1")
        return "WINDOWS-1252";
    return label;
}

// Returns nothing only when iconv has no conversion for the charset. Malformed input does not fail
// the call; it leaves replacement characters in the result.
std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& charset) {
    iconv_t raw = iconv_open("UTF-8", iconv_name(charset).c_str());
    if (raw == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::unique_ptr<void, IconvDeleter> cd(raw);
    std::string out;
    char chunk[8192];
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    while (in_left > 0) {
        char* outp = chunk;
        size_t out_left = sizeof chunk;
        size_t result = iconv(raw, &in, &in_left, &outp, &out_left);
        // Appended before the result is examined, because iconv may have converted part of the
        // input before it stopped.
        out.append(chunk, static_cast<size_t>(outp - chunk));
        if (result != static_cast<size_t>(-1))
            continue;
        // The chunk is full, not the input wrong: in and in_left already point past what was
        // converted, so the loop goes on with an empty chunk.
        if (errno == E2BIG)
            continue;
        append_replacement(out);
        if (errno == EINVAL)
            break; // an incomplete sequence at the end
        ++in;      // EILSEQ: skip the offending byte
        --in_left;
    }
    return out;
}

} // namespace

// A byte order mark takes precedence over the charset in the content type and is removed from the
// text. Without either, the bytes are read as UTF-8, and a charset that iconv does not know falls
// back to the same treatment.
std::string decode_text(std::string_view bytes, std::string_view content_type) {
    std::string charset;
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return sanitize_utf8(bytes.substr(3));
    } else if (bytes.starts_with("\xFE\xFF")) {
        charset = "utf-16be";
        bytes.remove_prefix(2);
    } else if (bytes.starts_with("\xFF\xFE")) {
        charset = "utf-16le";
        bytes.remove_prefix(2);
    } else {
        charset = charset_of(content_type).value_or("utf-8");
    }
    if (charset == "utf-8" || charset == "utf8" || charset == "unicode-1-1-utf-8")
        return sanitize_utf8(bytes);
    if (auto converted = convert_to_utf8(bytes, charset))
        return *converted;
    return sanitize_utf8(bytes);
}

std::string valid_utf8(std::string_view bytes) {
    return sanitize_utf8(bytes);
}

// The views point to string literals and stay valid for the whole run. A code outside the table
// gives an empty view, which callers have to expect.
std::string_view reason_phrase(long status) {
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 203:
        return "Non Authoritative Information";
    case 204:
        return "No Content";
    case 205:
        return "Reset Content";
    case 206:
        return "Partial Content";
    case 300:
        return "Multiple Choices";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 417:
        return "Expectation Failed";
    case 418:
        return "I'm a teapot";
    case 421:
        return "Misdirected Request";
    case 422:
        return "Unprocessable Entity";
    case 423:
        return "Locked";
    case 424:
        return "Failed Dependency";
    case 426:
        return "Upgrade Required";
    case 428:
        return "Precondition Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 451:
        return "Unavailable For Legal Reasons";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    case 506:
        return "Variant Also Negotiates";
    case 507:
        return "Insufficient Storage";
    case 508:
        return "Loop Detected";
    case 510:
        return "Not Extended";
    case 511:
        return "Network Authentication Required";
    default:
        return "";
    }
}

// Joins curl's general message for the code with the detail from the error buffer, trimmed of a
// trailing line break. curl may leave that buffer empty, and then the general message stands
// alone.
std::string curl_error_text(int curl_code, std::string_view detail) {
    std::string text = curl_easy_strerror(static_cast<CURLcode>(curl_code));
    if (!detail.empty()) {
        std::string_view trimmed = trim(detail);
        text += ": ";
        text += trimmed;
    }
    return text;
}

} // namespace qelt::platform::http
