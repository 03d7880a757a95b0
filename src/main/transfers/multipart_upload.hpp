#pragma once

// Small pieces of the file upload: the multipart names, the process-wide set of cancelled upload
// ids, and the request body that streams the file with its progress records.

#include "main/app/app_state.hpp"
#include "platform/bridge.hpp"
#include "platform/http_client.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

namespace qelt::host {

// Every double quote, CR and LF replaced by "_"; every other character kept.
std::string multipart_file_name(std::string_view name);

// Only the ASCII letters and digits, in order.
std::string ascii_alnum(std::string_view text);

// The multipart framing of one upload.
struct MultipartFrame {
    std::string boundary;
    std::string prefix; // the field parts and the head of the file part
    std::string suffix; // CR LF, "--", the boundary, "--", CR LF
    std::string content_type() const { return "multipart/form-data; boundary=" + boundary; }
};

// The boundary: "----qelt", the process id, ascii_alnum(id), then a random part, so that file bytes
// that happen to hold the predictable start cannot end a part early.
std::string multipart_boundary(std::string_view upload_id);

// Fields in ascending byte order of their keys (a text value unchanged, anything else as compact
// JSON), then the file part's head with `file_name` (already cleaned) and `content_type`.
MultipartFrame multipart_frame(std::string boundary, const platform::Json& fields, std::string_view file_name,
                               std::string_view content_type);

inline constexpr std::size_t upload_piece_size = 262144;

// The body of one upload: the prefix, the file in pieces of at most 256 KiB, the suffix. After each
// read from the file it tests the id for cancellation ("cancelled" in place of that piece), counts
// the piece and sends {sent, total} when sent equals total or has grown by max(total/100, 4 MiB).
// Owns the file descriptor. Used on one thread at a time.
class UploadBody {
  public:
    UploadBody(int fd, std::uint64_t total, std::string prefix, std::string suffix, std::string id,
               std::shared_ptr<platform::Channel> progress, CancelledUploads* cancelled);
    ~UploadBody();
    UploadBody(const UploadBody&) = delete;
    UploadBody& operator=(const UploadBody&) = delete;

    Result<std::string_view> next();
    std::uint64_t length() const { return prefix_.size() + total_ + suffix_.size(); }

  private:
    enum class Phase { prefix, file, suffix, ended };
    int fd_;
    std::uint64_t total_;
    std::string prefix_;
    std::string suffix_;
    std::string id_;
    std::shared_ptr<platform::Channel> progress_;
    CancelledUploads* cancelled_;
    Phase phase_ = Phase::prefix;
    std::unique_ptr<char[]> buffer_;
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<std::uint64_t> last_{0};
};

// Wraps an upload body as the HTTP client's body source.
platform::http::BodySource body_source(std::shared_ptr<UploadBody> body);

} // namespace qelt::host
