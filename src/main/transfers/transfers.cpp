/*
 * Uploads a file to a service host and downloads one from it, to a place picked in a dialog or to
 * a temporary folder where it is then opened. Each transfer command checks the address before it
 * touches a file or shows a dialog. Both downloads run through fetch_to_file, which streams the
 * reply into a partial file and renames it over the destination once the reply is complete. The
 * HTTP client calls back into a Sink, so status, error text and counters are locals that the
 * lambdas fill and the code after perform() reads.
 */
#include "main/transfers/transfers.hpp"

#include "base/files.hpp"
#include "main/transfers/multipart_upload.hpp"
#include "platform/http_client.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelt::host {

namespace http = platform::http;
using platform::Json;

namespace {

constexpr std::string_view no_connection_upload = "Нет связи с сервером - загрузка прервалась";
constexpr std::string_view no_connection = "Нет связи с сервером";
constexpr std::string_view cannot_open_file = "Не удалось открыть файл";
constexpr std::string_view cannot_create_here = "Не удалось записать файл в эту папку";
constexpr std::string_view connection_broke = "Связь прервалась - файл не скачан";
constexpr std::string_view write_failed = "Не удалось записать файл - хватает ли места на диске?";
constexpr std::string_view refuses_program = "Программу или скрипт открыть нельзя - файл удалён";
constexpr std::size_t max_error_body = 1 << 20;
constexpr std::uint64_t download_report_step = 2097152;

std::uint64_t system_now_ms() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// CR and LF are the ones that would end a header line; a tab is allowed. The cast to unsigned
// keeps UTF-8 bytes of 0x80 and above from comparing as negative, and so as control codes.
bool has_control_character(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

// A command's address: parsed (the parser's own text when it does not parse) and on a service host
// (else `refusal`).
Result<url::Url> service_address(const std::string& text, const ServiceHosts& hosts,
                                 std::string_view refusal) {
    auto address = url::parse(text);
    if (!address)
        return fail(address.error());
    if (!is_service_url(*address, hosts))
        return fail(std::string(refusal));
    return address;
}

// ---- partial files in use -------------------------------------------------------------------

// A partial file created for one download: claimed among the running downloads' names and opened
// exclusively. A name
// that exists already is never taken or removed (it may be a file of the person's); the next
// numbered name is tried instead.
class PartialFile {
  public:
    // Tries the plain partial name, then numbered ones: for a.zip these are a.part-qelt,
    // a.1.part-qelt and so on up to a.99.part-qelt. Gives none after 100 attempts, or at the first
    // open error other than an existing name.
    static std::optional<PartialFile> create(const fs::path& destination, PartialNames* names) {
        const fs::path first = partial_path_for(destination);
        for (int attempt = 0; attempt < 100; ++attempt) {
            fs::path candidate = first;
            if (attempt > 0)
                candidate.replace_filename(first.stem().string() + "." + std::to_string(attempt) +
                                           ".part-qelt");
            // A destination that itself ends in .part-qelt maps to its own name. That name must be
            // skipped, since the partial file is later renamed onto it.
            if (candidate == destination || (names && !names->claim(candidate)))
                continue;
            // This object owns the claim from here on, so a pass that does not return the file
            // gives the name back when it ends.
            PartialFile file(candidate, names);
            int fd = open_exclusive(candidate);
            if (fd >= 0) {
                file.fd_ = UniqueFd(fd);
                return file;
            }
            if (errno != EEXIST)
                return std::nullopt;
        }
        return std::nullopt;
    }

    // The moved-from object loses its claim. Without the exchange both destructors would release
    // the name, and the second could free one that another download has claimed since.
    PartialFile(PartialFile&& other) noexcept
        : path_(std::move(other.path_)), fd_(std::move(other.fd_)), names_(other.names_),
          claimed_(std::exchange(other.claimed_, false)) {}
    PartialFile& operator=(PartialFile&& other) noexcept {
        if (this != &other) {
            if (claimed_ && names_)
                names_->release(path_);
            path_ = std::move(other.path_);
            fd_ = std::move(other.fd_);
            names_ = other.names_;
            claimed_ = std::exchange(other.claimed_, false);
        }
        return *this;
    }
    ~PartialFile() {
        if (claimed_ && names_)
            names_->release(path_);
    }

    const fs::path& path() const { return path_; }
    UniqueFd& fd() { return fd_; }

    // Closes and deletes the file, ignoring a failure to delete.
    void discard() {
        fd_.reset();
        ::unlink(path_.c_str());
    }

  private:
    PartialFile(fs::path path, PartialNames* names) : path_(std::move(path)), names_(names), claimed_(true) {}
    static int open_exclusive(const fs::path& path) {
        // O_EXCL makes the call fail on any existing name, links included, so nothing is
        // overwritten. The umask narrows the mode 0666, as it does for other files that a person
        // saves.
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }

    fs::path path_;
    UniqueFd fd_;
    PartialNames* names_;
    bool claimed_;
};

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The error text of a refused download: the reply's JSON member "error" when it is a string, else
// "Ошибка " and the status.
std::string refusal_text(long status, std::string_view body, std::string_view content_type) {
    std::string text = http::decode_text(body, content_type);
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_object()) {
        auto error = parsed.find("error");
        if (error != parsed.end() && error->is_string())
            return error->get<std::string>();
    }
    return "Ошибка " + std::to_string(status);
}

// Decodes one UTF-8 scalar at `i` (the input came through JSON, so it is valid UTF-8; a stray byte
// counts as itself).
char32_t next_scalar(std::string_view text, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    // The lead byte tells how many bytes follow: 0xD0 0x9F has one, and (0x10 << 6) | 0x1F gives
    // U+041F. A sequence cut off by the end of the text yields its lead byte alone.
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (extra > 0 && i + extra >= text.size()) {
        ++i;
        return lead;
    }
    char32_t value = extra == 0   ? lead
                     : extra == 1 ? (lead & 0x1F)
                     : extra == 2 ? (lead & 0x0F)
                                  : (lead & 0x07);
    for (int k = 1; k <= extra; ++k)
        value = (value << 6) | (byte(i + k) & 0x3F);
    i += 1 + extra;
    return value;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool is_replaced_in_names(char32_t c) {
    static constexpr std::u32string_view forbidden = U"\\/:*?\"<>|";
    return forbidden.find(c) != std::u32string_view::npos || c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

} // namespace

// ---- names and paths ------------------------------------------------------------------------

std::string safe_file_name(std::string_view name) {
    struct Piece {
        std::string_view bytes;
        bool space;
    };
    // The pieces are collected before trimming because a replaced character counts as white space
    // at the ends but stays as a space inside: "/a:b?" turns into " a b " and then "a b". A name
    // made of such characters alone gives an empty result.
    std::vector<Piece> pieces;
    for (size_t i = 0; i < name.size();) {
        size_t start = i;
        char32_t scalar = next_scalar(name, i);
        bool replaced = is_replaced_in_names(scalar);
        pieces.push_back({replaced ? std::string_view(" ") : name.substr(start, i - start),
                          replaced || is_white_space(scalar)});
    }
    size_t first = 0, last = pieces.size();
    while (first < last && pieces[first].space)
        ++first;
    while (last > first && pieces[last - 1].space)
        --last;
    std::string out;
    for (size_t k = first; k < last; ++k)
        out += pieces[k].bytes;
    return out;
}

// a.tar.gz gives a.tar.part-qelt; a name with no dot, or with only a leading one such as .bashrc,
// gets the ending appended. Staying in the destination's folder keeps the final rename within one
// directory.
fs::path partial_path_for(const fs::path& destination) {
    std::string name = destination.filename().string();
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        name += ".part-qelt";
    else
        name = name.substr(0, dot + 1) + "part-qelt";
    return destination.parent_path() / name;
}

Result<fs::path> private_temp_dir() {
    const char* base = std::getenv("TMPDIR");
    fs::path root = base && *base ? fs::path(base) : fs::path("/tmp");
    fs::path dir = root / ("qelt-" + std::to_string(::getuid()));
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(os_error_text(errno));
    struct stat info {};
    // lstat does not follow a link, so a link to a directory fails the S_ISDIR test. In a shared
    // /tmp another user can create this name first, which is why the owner is tested too.
    if (::lstat(dir.c_str(), &info) != 0)
        return fail(os_error_text(errno));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return fail(dir.string() + " belongs to someone else");
    if ((info.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        return fail(os_error_text(errno));
    return dir;
}

// ---- the download routine -------------------------------------------------------------------

Status fetch_to_file(const url::Url& address, std::string_view token, const fs::path& destination,
                     platform::Channel* progress, PartialNames* names) {
    http::Request request;
    request.url = address.href();
    request.bearer_token = std::string(token);
    request.redirects = http::https_redirects();

    // Stays empty until a 2xx head arrives, so an error reply creates no file. After a failure it
    // also shows how far the transfer came.
    std::optional<PartialFile> partial;
    bool refused = false;
    bool write_failed_here = false;
    long status = 0;
    std::string content_type;
    std::string error_body;
    std::uint64_t total = 0, got = 0, last_reported = 0;

    http::Sink sink{
        [&](const http::ResponseHead& head) -> Status {
            status = head.status;
            // A refusal is not reported to the client as a failure: returning success lets the
            // body come in, and it is collected in error_body for the message.
            if (status < 200 || status > 299) {
                refused = true;
                content_type = head.header("content-type").value_or("");
                return {};
            }
            total = head.content_length().value_or(0);
            partial = PartialFile::create(destination, names);
            if (!partial)
                return fail(std::string(cannot_create_here));
            return {};
        },
        [&](std::string_view bytes) -> Status {
            if (refused) {
                // Caps the collected error text at 1 << 20 bytes, 1 MiB. Going over it makes
                // perform() fail, and the message then falls back to the status alone.
                if (error_body.size() + bytes.size() > max_error_body)
                    return fail("the error reply is too large");
                error_body.append(bytes);
                return {};
            }
            if (!write_all(partial->fd().get(), bytes)) {
                // A failed write and a lost connection both come back as a failed result; the flag
                // tells them apart for the message.
                write_failed_here = true;
                return fail(std::string(write_failed));
            }
            got += bytes.size();
            // The first report comes once 2097152 bytes are in, the next after at least as many
            // more. A smaller file sends none, so these records do not mark the end.
            if (got - last_reported >= download_report_step) {
                last_reported = got;
                if (progress)
                    progress->send(Json{{"got", got}, {"total", total}});
            }
            return {};
        },
    };

    auto result = http::perform(request, sink);
    if (refused) {
        // A body that could not be read counts as empty.
        return fail(
            refusal_text(status, result ? std::string_view(error_body) : std::string_view(), content_type));
    }
    if (!result) {
        // The order of the tests matters: no head means no connection, and a head without a
        // partial file means that creating it failed. Otherwise the transfer broke midway, and the
        // partial file is deleted.
        const auto& failure = result.error();
        if (!failure.head_received)
            return fail(std::string(no_connection));
        if (!partial)
            return fail(std::string(cannot_create_here));
        partial->discard();
        return fail(std::string(write_failed_here ? write_failed : connection_broke));
    }
    if (!partial) {
        // A 2xx reply whose head never reached the sink cannot happen; guard anyway.
        return fail(std::string(no_connection));
    }
    // Every write went straight to the system (no buffer of our own), so the flush is the close;
    // the data reaching the disk is the system's business, as with any program that saves a file.
    if (::close(partial->fd().release()) != 0)
        return fail(os_error_text(errno));
    // rename replaces the destination in one step, so a reader finds either the old content or the
    // whole new one. download_open depends on the replacing, because its target already exists as
    // an empty reservation.
    if (::rename(partial->path().c_str(), destination.c_str()) != 0)
        return fail(os_error_text(errno));
    return {};
}

// ---- commands -------------------------------------------------------------------------------

Result<Json> upload_file(const UploadArgs& args, const TransferContext& context) {
    auto address = service_address(args.url, context.hosts, "Этот адрес не принимает файлы");
    if (!address)
        return fail(address.error());

    const fs::path path(args.path);
    // Without a may_read callback no file can be uploaded. A refusal gives the same text as a
    // failed open, so the caller sees no difference between them.
    if (!context.may_read || !context.may_read(path))
        return fail(std::string(cannot_open_file));
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return fail(std::string(cannot_open_file));
    struct stat info {};
    // Asked of the open descriptor and not of the path, so type and size belong to the file that
    // is sent even if the path changes meanwhile.
    if (::fstat(fd.get(), &info) != 0)
        return fail(os_error_text(errno));
    if (!S_ISREG(info.st_mode))
        return fail(std::string(cannot_open_file));
    const auto total = static_cast<std::uint64_t>(info.st_size);

    const std::string content_type = args.content_type.value_or("application/octet-stream");
    std::string prefix, suffix, request_type = content_type;
    if (!args.form.is_null()) {
        std::string name = "file";
        Json fields = Json::object();
        if (args.form.is_object()) {
            if (auto it = args.form.find("name"); it != args.form.end() && it->is_string())
                name = it->get<std::string>();
            if (auto it = args.form.find("fields"); it != args.form.end() && it->is_object())
                fields = *it;
        }
        auto frame =
            multipart_frame(multipart_boundary(args.id), fields, multipart_file_name(name), content_type);
        prefix = std::move(frame.prefix);
        suffix = std::move(frame.suffix);
        request_type = frame.content_type();
    }

    if (args.on_progress)
        args.on_progress->send(Json{{"sent", 0}, {"total", total}});

    // The body closes the descriptor itself, so the UniqueFd has to let go of it here or it would
    // be closed twice.
    auto body = std::make_shared<UploadBody>(fd.release(), total, std::move(prefix), std::move(suffix),
                                             args.id, args.on_progress, context.cancelled);
    http::Request request;
    request.method = "POST";
    request.url = address->href();
    request.headers = {{"Content-Type", request_type}};
    request.bearer_token = args.token.value_or("");
    request.body_length = body->length();
    request.body = body_source(body);

    long status = 0;
    std::string reply_type, reply_body;
    bool reply_complete = true;
    // The request has ended when the reply's head has arrived or the request failed: then the id is
    // tested and removed, once. A cancel while the reply body is read changes nothing.
    std::optional<bool> cancelled;
    // Runs from the head callback and again after perform(), which covers requests that never got
    // a head; the optional makes a second call do nothing. Removing the id lets a later upload use
    // it again without starting out cancelled.
    auto settle = [&] {
        if (!cancelled) {
            cancelled = context.cancelled && context.cancelled->contains(args.id);
            if (context.cancelled)
                context.cancelled->remove(args.id);
        }
    };
    http::Sink sink{
        [&](const http::ResponseHead& head) -> Status {
            settle();
            status = head.status;
            reply_type = head.header("content-type").value_or("");
            return {};
        },
        [&](std::string_view bytes) -> Status {
            reply_body.append(bytes);
            return {};
        },
    };
    // A content type that would break its header line (raw mode) or the file part's head (form
    // mode) fails like an unsendable request.
    std::expected<http::ResponseHead, http::Failure> result =
        has_control_character(content_type)
            ? std::unexpected(
                  http::Failure{http::FailureKind::invalid_request, false, "invalid content type"})
            : http::perform(request, sink);
    // The server has answered by then, so a reply body that broke off is not a failed upload: the
    // status is returned with an empty body.
    if (!result && result.error().head_received)
        reply_complete = false;

    settle();
    // Comes before the connection test, since a cancelled body can also end the request without a
    // head and would then be reported as a lost connection.
    if (*cancelled)
        return fail("cancelled");
    if (!result && !result.error().head_received)
        return fail(std::string(no_connection_upload));
    std::string text = reply_complete ? http::decode_text(reply_body, reply_type) : std::string();
    return Json{{"body", std::move(text)}, {"status", status}};
}

Json upload_cancel(CancelledUploads& cancelled, const std::string& id) {
    // The id is only recorded; the running upload looks for it after reading each piece and once
    // more when the request ends.
    cancelled.add(id);
    return nullptr;
}

namespace {

// A dialog answer as a local path: a path as it is, or a file URL converted by the file-URL rules.
Result<fs::path> dialog_answer_path(const std::string& answer) {
    if (!answer.starts_with("file:"))
        return fs::path(answer);
    auto parsed = url::parse(answer);
    if (!parsed || parsed->scheme != "file")
        return fail("URL is not a valid path");
    std::string path;
    if (!parsed->host.empty() && parsed->host != "localhost")
        path = "//" + parsed->host;
    std::string encoded = parsed->pathname();
    for (size_t i = 0; i < encoded.size(); ++i) {
        // "%20" becomes one space and the index moves past both digits; a "%" without two hex
        // digits after it is kept. Decoding can yield a NUL from "%00", which is why the result is
        // searched for one below.
        if (encoded[i] == '%' && i + 2 < encoded.size() &&
            std::isxdigit(static_cast<unsigned char>(encoded[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(encoded[i + 2]))) {
            path += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += encoded[i];
        }
    }
    if (path.empty() || path.find('\0') != std::string::npos)
        return fail("URL is not a valid path");
    return fs::path(path);
}

} // namespace

Result<Json> download_save(const DownloadArgs& args, const TransferContext& context,
                           std::string_view owner_label) {
    auto address = service_address(args.url, context.hosts, "Этот адрес нельзя скачать");
    if (!address)
        return fail(address.error());
    const std::string initial = safe_file_name(args.name);
    if (!context.save_dialog)
        return fail("the save dialog is not available");
    auto answer = context.save_dialog("Сохранить", initial, owner_label);
    // No answer from the dialog is not an error: the caller gets null, as against the saved path
    // on success.
    if (!answer)
        return nullptr;
    auto destination = dialog_answer_path(*answer);
    if (!destination)
        return fail(destination.error());
    if (auto fetched = fetch_to_file(*address, args.token.value_or(""), *destination, args.on_progress.get(),
                                     context.partial_names);
        !fetched)
        return fail(fetched.error());
    // A file name that is not valid UTF-8 reaches the page with U+FFFD in its place.
    return http::valid_utf8(destination->string());
}

Result<Json> download_open(const DownloadArgs& args, const TransferContext& context) {
    auto address = service_address(args.url, context.hosts, "Этот адрес нельзя открыть");
    if (!address)
        return fail(address.error());
    const std::string name = safe_file_name(args.name);
    fs::path folder = context.temp_dir;
    if (folder.empty()) {
        auto made = private_temp_dir();
        if (!made)
            return fail(made.error());
        folder = *made;
    }
    // Reserve the target, so that two downloads of one name in one millisecond get two files.
    std::uint64_t ms = context.now_ms ? context.now_ms() : system_now_ms();
    fs::path target;
    // A taken name moves the time on by one, from 1000 to 1001 for example. The command gives up
    // after 1001 attempts or at any other error.
    for (int attempt = 0;; ++attempt, ++ms) {
        target = folder / ("qelt-" + std::to_string(ms) + "-" + name);
        // The descriptor closes at the end of the pass, but the empty file stays and holds the
        // name until fetch_to_file renames over it.
        UniqueFd reserved(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (reserved)
            break;
        if (errno != EEXIST || attempt == 1000)
            return fail(std::string(cannot_create_here));
    }
    if (auto fetched = fetch_to_file(*address, args.token.value_or(""), target, args.on_progress.get(),
                                     context.partial_names);
        !fetched) {
        ::unlink(target.c_str()); // the empty reservation
        return fail(fetched.error());
    }
    // Has to sit between the download and open_path: the file must be complete for the test, and a
    // refused one is deleted unopened.
    if (looks_executable(target)) {
        ::unlink(target.c_str());
        return fail(std::string(refuses_program));
    }
    // On success the file is left in place, as the program that opened it may still be reading.
    if (!context.open_path || !context.open_path(target))
        return fail(std::string(cannot_open_file));
    return nullptr;
}

} // namespace qelt::host
