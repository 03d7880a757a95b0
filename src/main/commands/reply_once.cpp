#include "main/commands/reply_once.hpp"

namespace qelt::host {

std::string unanswered_text(std::string_view name) {
    std::string out = "Команда ";
    out.append(name).append(" не ответила");
    return out;
}

OnceReply::~OnceReply() {
    if (reply_) {
        (*this)(fail(unanswered_text(name_)));
    }
}

void OnceReply::operator()(Result<platform::Json> answer) {
    if (!reply_) {
        return;
    }
    auto reply = std::move(reply_);
    reply_ = nullptr;
    try {
        reply(std::move(answer));
    } catch (...) {
        // The bridge's own failure to deliver: nothing more can be told to the page.
    }
}

} // namespace qelt::host
