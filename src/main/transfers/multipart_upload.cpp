/*
 * Frames a file as a multipart form and streams it in pieces to the HTTP client. The frame's
 * prefix and suffix go into UploadBody, whose next() is a small state machine: prefix, file
 * pieces, suffix, then an empty view for the end. The views point into the body's own strings and
 * buffer, so a file piece is valid only until the next call.
 */
#include "main/transfers/multipart_upload.hpp"

#include "base/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sodium.h>
#include <unistd.h>

namespace qelt::host {

std::string multipart_file_name(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c == '"' || c == '\r' || c == '\n')
            c = '_';
    return out;
}

std::string ascii_alnum(std::string_view text) {
    std::string out;
    for (char c : text)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            out += c;
    return out;
}

std::string multipart_boundary(std::string_view upload_id) {
    unsigned char random[12];
    randombytes_buf(random, sizeof random);
    // Two digits for each of the 12 random bytes and one place for the NUL, 25 in all.
    char hex[sizeof random * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, random, sizeof random);
    return "----qelt" + std::to_string(::getpid()) + ascii_alnum(upload_id) + hex;
}

MultipartFrame multipart_frame(std::string boundary, const platform::Json& fields, std::string_view file_name,
                               std::string_view content_type) {
    MultipartFrame frame;
    frame.boundary = std::move(boundary);
    std::string& prefix = frame.prefix;
    if (fields.is_object()) {
        // nlohmann's object keeps its keys in std::string order, which is byte order.
        for (const auto& [key, value] : fields.items()) {
            prefix += "--" + frame.boundary + "\r\n";
            prefix += "Content-Disposition: form-data; name=\"" + key + "\"\r\n\r\n";
            prefix += value.is_string() ? value.get<std::string>() : value.dump();
            prefix += "\r\n";
        }
    }
    prefix += "--" + frame.boundary + "\r\n";
    prefix += "Content-Disposition: form-data; name=\"file\"; filename=\"";
    prefix += file_name;
    prefix += "\"\r\nContent-Type: ";
    prefix += content_type;
    prefix += "\r\n\r\n";
    // The leading CR LF belongs to the delimiter, not to the file's content.
    frame.suffix = "\r\n--" + frame.boundary + "--\r\n";
    return frame;
}

// Takes over fd, which is closed at the end of the file, on a read error or in the destructor; -1
// marks it as closed.
UploadBody::UploadBody(int fd, std::uint64_t total, std::string prefix, std::string suffix, std::string id,
                       std::shared_ptr<platform::Channel> progress, CancelledUploads* cancelled)
    : fd_(fd), total_(total), prefix_(std::move(prefix)), suffix_(std::move(suffix)), id_(std::move(id)),
      progress_(std::move(progress)), cancelled_(cancelled), buffer_(new char[upload_piece_size]) {}

UploadBody::~UploadBody() {
    if (fd_ >= 0)
        ::close(fd_);
}

Result<std::string_view> UploadBody::next() {
    for (;;) {
        switch (phase_) {
        case Phase::prefix:
            phase_ = Phase::file;
            // An empty view stands for the end of the body, so an empty prefix, as in a raw
            // upload, is skipped.
            if (!prefix_.empty())
                return std::string_view(prefix_);
            continue;
        case Phase::file: {
            ssize_t n;
            do {
                n = ::read(fd_, buffer_.get(), upload_piece_size);
            } while (n < 0 && errno == EINTR);
            // The end is tested before the cancel, so a cancel that comes after the last piece
            // does not stop the suffix.
            if (n == 0) {
                ::close(fd_);
                fd_ = -1;
                phase_ = Phase::suffix;
                continue;
            }
            // A cancel counts at the first piece, or read failure, that follows it.
            if (cancelled_ && cancelled_->contains(id_))
                return fail("cancelled");
            if (n < 0) {
                // errno is saved first because close may change it.
                int code = errno;
                ::close(fd_);
                fd_ = -1;
                phase_ = Phase::ended;
                return fail(os_error_text(code));
            }
            auto size = static_cast<std::uint64_t>(n);
            std::uint64_t sent = sent_.fetch_add(size) + size;
            // For 100 MiB, 1% is below 4 MiB, so the step is 4194304 bytes or 16 full pieces; for
            // 1 GiB it is 10737418 bytes, first reached by 41 full pieces.
            std::uint64_t step = std::max<std::uint64_t>(total_ / 100, 4194304);
            if (sent == total_ || sent - last_.load() >= step) {
                last_.store(sent);
                if (progress_)
                    progress_->send(platform::Json{{"sent", sent}, {"total", total_}});
            }
            return std::string_view(buffer_.get(), static_cast<size_t>(n));
        }
        case Phase::suffix:
            phase_ = Phase::ended;
            if (!suffix_.empty())
                return std::string_view(suffix_);
            continue;
        case Phase::ended:
            return std::string_view{};
        }
    }
}

platform::http::BodySource body_source(std::shared_ptr<UploadBody> body) {
    // The lambda shares ownership, so the body and its descriptor live at least as long as the
    // source.
    return [body = std::move(body)]() { return body->next(); };
}

} // namespace qelt::host
