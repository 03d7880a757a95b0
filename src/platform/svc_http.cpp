#include "platform/svc_http.hpp"

#include "platform/services_impl.hpp"

#include <condition_variable>

namespace qelt::platform {

namespace {

constexpr std::size_t max_waiting_body = 1u << 20;
constexpr auto max_reader_wait = std::chrono::minutes(2);
constexpr int redirect_ceiling = 20;
// Pieces that arrive close together go to the page as one message of up to this size: each
// message costs the page a script call, whatever its size.
constexpr std::size_t message_size = 1u << 20;
constexpr auto gather_time = std::chrono::milliseconds(2);

Json head_json(const http::ResponseHead& head) {
    Json headers = Json::array();
    for (const auto& h : head.headers)
        headers.push_back(Json::array({h.name, h.value}));
    std::string reason = head.reason.empty() ? std::string(http::reason_phrase(head.status)) : head.reason;
    return Json{{"status", head.status}, {"statusText", reason}, {"url", head.url}, {"headers", headers}};
}

std::string failure_text(const http::Failure& f) {
    if (f.kind == http::FailureKind::aborted)
        return "cancelled";
    return f.text.empty() ? "request failed" : f.text;
}

bool is_token(std::string_view method) {
    if (method.empty() || method.size() > 32)
        return false;
    for (char c : method) {
        if (!std::isalnum(static_cast<unsigned char>(c)) &&
            std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

} // namespace

struct HttpRequests::Transfer : std::enable_shared_from_this<Transfer> {
    std::uint64_t rid = 0;
    TimerService* timers = nullptr;
    bool flush_due = false; // a gather timer runs
    std::string owner;
    HttpRequestSpec spec;
    std::shared_ptr<const UrlScope> scope;
    std::shared_ptr<http::AbortFlag> abort = std::make_shared<http::AbortFlag>();

    std::mutex mutex;
    std::condition_variable reader;
    bool started = false;
    bool cancelled = false;
    Done head_done;
    std::shared_ptr<Channel> channel;
    Done body_done;
    std::string pending;
    std::optional<Result<Json>> outcome; // the body's end, when it came before the reader

    void answer_head(Result<Json> head) {
        Done done;
        {
            std::lock_guard hold(mutex);
            done = std::exchange(head_done, nullptr);
        }
        if (done)
            done(std::move(head));
    }

    Status piece(std::string_view bytes) {
        std::unique_lock hold(mutex);
        if (cancelled)
            return fail("cancelled");
        if (!channel) {
            pending.append(bytes);
            if (pending.size() <= max_waiting_body)
                return {};
            reader.wait_for(hold, max_reader_wait, [&] { return channel || cancelled; });
            if (cancelled)
                return fail("cancelled");
            if (!channel)
                return fail("the page did not read the reply body");
            return flush_pending();
        }
        // Sent under the lock, so pieces reach the channel in order even while the reader attaches.
        // A piece waits at most `gather_time` for the ones that follow it.
        pending.append(bytes);
        if (!timers || pending.size() >= message_size)
            return flush_pending();
        if (!flush_due) {
            flush_due = true;
            timers->after(gather_time, [weak = weak_from_this()] {
                if (auto self = weak.lock()) {
                    std::lock_guard hold(self->mutex);
                    self->flush_due = false;
                    if (self->channel)
                        self->flush_pending();
                }
            });
        }
        return {};
    }

    Status flush_pending() {
        if (!pending.empty()) {
            channel->send(Json{{"data", base64_encode(pending)}});
            pending.clear();
        }
        return {};
    }

    void end(Result<Json> result) {
        Done done;
        {
            std::lock_guard hold(mutex);
            if (!channel) {
                outcome = std::move(result);
                return;
            }
            flush_pending();
            if (result)
                channel->send(Json{{"end", true}});
            done = std::exchange(body_done, nullptr);
        }
        if (done)
            done(std::move(result));
    }

    // One transfer under the program's redirect policy: up to `max_redirections` hops, each inside
    // the pages' URL scope; the redirect after the last allowed hop is the reply.
    void run() {
        http::Request request;
        request.method = spec.method;
        request.url = spec.url;
        request.headers = spec.headers;
        if (spec.body) {
            auto bytes = std::make_shared<const std::string>(*spec.body);
            request.body_length = bytes->size();
            request.body = http::body_from_bytes(bytes);
            request.rewind_body = [bytes] { return http::body_from_bytes(bytes); };
        }
        request.redirects = {spec.max_redirections > 0 ? http::RedirectMode::follow
                                                       : http::RedirectMode::none,
                             spec.max_redirections,
                             [scope = scope](const url::Url& next) { return scope->allows(next); }, true};
        request.abort = abort;
        bool head_given = false;
        http::Sink sink{
            .on_head = [&](const http::ResponseHead& head) -> Status {
                head_given = true;
                answer_head(head_json(head));
                return {};
            },
            .on_body = [&](std::string_view bytes) -> Status { return piece(bytes); },
        };
        auto done = http::perform(request, sink);
        if (!done) {
            if (head_given)
                end(fail(failure_text(done.error())));
            else
                answer_head(fail(failure_text(done.error())));
            return;
        }
        end(Json(nullptr));
    }
};

HttpRequests::HttpRequests(std::shared_ptr<const UrlScope> scope, RunIo run_io, TimerService* timers)
    : scope_(std::move(scope)), run_io_(std::move(run_io)), timers_(timers) {}

HttpRequests::~HttpRequests() {
    std::unique_lock hold(mutex_);
    for (auto& [rid, t] : transfers_) {
        std::lock_guard t_hold(t->mutex);
        t->cancelled = true;
        t->abort->fire();
        t->reader.notify_all();
    }
    idle_.wait(hold, [&] { return running_ == 0; });
}

Result<std::uint64_t> HttpRequests::create(std::string owner, HttpRequestSpec spec) {
    auto address = url::parse(spec.url);
    if (!address || !scope_->allows(*address))
        return fail("url not allowed: " + spec.url);
    if (!is_token(spec.method))
        return fail("bad method: " + spec.method);
    spec.max_redirections = std::clamp(spec.max_redirections, 0, redirect_ceiling);
    auto t = std::make_shared<Transfer>();
    t->owner = std::move(owner);
    t->spec = std::move(spec);
    t->scope = scope_;
    t->timers = timers_;
    std::lock_guard hold(mutex_);
    t->rid = next_rid_++;
    transfers_[t->rid] = t;
    return t->rid;
}

std::shared_ptr<HttpRequests::Transfer> HttpRequests::find(std::string_view owner, std::uint64_t rid) const {
    std::lock_guard hold(mutex_);
    const auto it = transfers_.find(rid);
    if (it == transfers_.end() || it->second->owner != owner)
        return nullptr;
    return it->second;
}

void HttpRequests::forget(std::uint64_t rid) {
    std::lock_guard hold(mutex_);
    transfers_.erase(rid);
}

void HttpRequests::send(std::string_view owner, std::uint64_t rid, Done done) {
    auto t = find(owner, rid);
    if (!t)
        return done(fail("unknown request"));
    {
        std::lock_guard hold(t->mutex);
        if (t->started)
            return done(fail("request already sent"));
        t->started = true;
        t->head_done = [this, rid, done = std::move(done)](Result<Json> head) {
            if (!head)
                forget(rid);
            done(std::move(head));
        };
    }
    {
        std::lock_guard hold(mutex_);
        ++running_;
    }
    // Counts the transfer as running until its task has run or was dropped unrun.
    std::shared_ptr<void> running(nullptr, [this](void*) {
        std::lock_guard hold(mutex_);
        --running_;
        idle_.notify_all();
    });
    run_io_([t, running = std::move(running)] {
        t->run();
        t->answer_head(fail("request failed")); // a no-op when the head was answered
    });
}

void HttpRequests::read_body(std::string_view owner, std::uint64_t rid, std::shared_ptr<Channel> channel,
                             Done done) {
    auto t = find(owner, rid);
    if (!t)
        return done(fail("unknown request"));
    if (!channel)
        return done(fail("missing argument: onChunk"));
    auto reply = std::make_shared<Done>(std::move(done));
    Done finished = [this, rid, reply](Result<Json> r) {
        forget(rid);
        (*reply)(std::move(r));
    };
    // Answers are given after the request's lock is let go: `finished` takes the table's lock.
    std::optional<Result<Json>> outcome;
    bool busy = false;
    {
        std::lock_guard hold(t->mutex);
        if (!t->started) {
            outcome = fail("request not sent");
        } else if (t->channel) {
            busy = true;
        } else {
            t->channel = std::move(channel);
            t->flush_pending();
            if (t->outcome) {
                if (*t->outcome)
                    t->channel->send(Json{{"end", true}});
                outcome = std::move(t->outcome);
            } else {
                t->body_done = std::move(finished);
            }
            t->reader.notify_all();
        }
    }
    if (busy)
        return (*reply)(fail("body already being read")); // the first reader keeps the request
    if (outcome)
        finished(std::move(*outcome));
}

Status HttpRequests::cancel(std::string_view owner, std::uint64_t rid) {
    auto t = find(owner, rid);
    if (!t)
        return {};
    {
        std::lock_guard hold(t->mutex);
        t->cancelled = true;
        t->abort->fire();
        t->reader.notify_all();
    }
    forget(rid);
    return {};
}

std::size_t HttpRequests::open_requests() const {
    std::lock_guard hold(mutex_);
    return transfers_.size();
}

// The page operations.
void add_http_ops(PluginServices::State& state) {
    auto& ops = state.ops;
    HttpRequests& http = *state.http;
    ops["http|fetch"] = [&http](const Caller& caller, Json& args, Reply& reply) {
        HttpRequestSpec spec;
        auto address = text_arg(args, "url");
        if (!address)
            return reply(fail(address.error()));
        spec.url = *address;
        spec.method = optional_text_arg(args, "method").value_or("GET");
        if (const auto it = args.find("headers"); it != args.end()) {
            if (it->is_array()) {
                for (const auto& pair : *it) {
                    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
                        return reply(fail("bad argument: headers"));
                    spec.headers.push_back({pair[0].get<std::string>(), pair[1].get<std::string>()});
                }
            } else if (it->is_object()) {
                for (const auto& [name, value] : it->items()) {
                    if (!value.is_string())
                        return reply(fail("bad argument: headers"));
                    spec.headers.push_back({name, value.get<std::string>()});
                }
            } else if (!it->is_null()) {
                return reply(fail("bad argument: headers"));
            }
        }
        if (auto body = optional_text_arg(args, "body")) {
            auto bytes = base64_decode(*body);
            if (!bytes)
                return reply(fail("bad argument: body"));
            spec.body = std::move(*bytes);
        }
        if (const auto it = args.find("maxRedirections"); it != args.end() && it->is_number_integer())
            spec.max_redirections =
                static_cast<int>(std::clamp<std::int64_t>(it->get<std::int64_t>(), 0, 1000));
        auto rid = http.create(caller.label, std::move(spec));
        if (!rid)
            return reply(fail(rid.error()));
        reply(Json{{"rid", *rid}});
    };
    ops["http|fetch_send"] = [&http](const Caller& caller, Json& args, Reply& reply) {
        auto rid = rid_arg(args);
        if (!rid)
            return reply(fail(rid.error()));
        http.send(caller.label, *rid, std::move(reply));
    };
    ops["http|fetch_read_body"] = [&http](const Caller& caller, Json& args, Reply& reply) {
        auto rid = rid_arg(args);
        if (!rid)
            return reply(fail(rid.error()));
        auto channel = channel_arg(caller, args, "onChunk");
        if (!channel)
            return reply(fail(channel.error()));
        http.read_body(caller.label, *rid, std::move(*channel), std::move(reply));
    };
    auto cancel = [&http](const Caller& caller, Json& args, Reply& reply) {
        auto rid = rid_arg(args);
        if (!rid)
            return reply(fail(rid.error()));
        auto done = http.cancel(caller.label, *rid);
        reply(done ? Result<Json>(nullptr) : fail(done.error()));
    };
    ops["http|fetch_cancel"] = cancel;
    ops["http|fetch_cancel_body"] = cancel;
}

} // namespace qelt::platform
