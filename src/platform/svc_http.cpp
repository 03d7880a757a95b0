/*
 * Carries out the pages' HTTP requests in steps: `create` checks and stores a request under an id,
 * `send` runs it on an I/O task and answers with the reply's head, and the body then goes to one
 * reader. That reader is a channel (`read_body`) or a pipe behind a one-time address
 * (`claim_body`). Worker and reader meet in `Transfer`, where bytes and the end result wait if
 * they come before the reader. The table's lock may be held while taking a transfer's lock, never
 * the other way round.
 */
#include "platform/svc_http.hpp"

#include "platform/services_impl.hpp"

#include "base/random_text.hpp"
#include "platform/body_pipe.hpp"

#include <charconv>
#include <condition_variable>
#include <strings.h>

namespace qelt::platform {

namespace {

// How much body may gather without a reader before the worker stops to wait for one. The piece
// that crosses the line is kept too, so `pending` can be larger than this.
constexpr std::size_t max_waiting_body = 1u << 20;
// After this wait the transfer gives up, so a reply that no one reads does not hold its worker for
// good.
constexpr auto max_reader_wait = std::chrono::minutes(2);
// `create` lowers a larger wish to this: 50 becomes 20.
constexpr int redirect_ceiling = 20;
// Pieces that arrive close together go to the page as one message of up to this size: each
// message costs the page a script call, whatever its size.
constexpr std::size_t message_size = 1u << 20;
constexpr auto gather_time = std::chrono::milliseconds(2);
// Bodies up to this size go over the channel: a one-time address costs the page a second request.
constexpr std::size_t addressed_body_size = 64u << 10;

// Headers go out as [name, value] pairs rather than an object, so repeated names such as
// set-cookie keep their values and order.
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

// Whether the reply's body is worth a one-time address: one is expected, and it is large or of
// unknown length (a stream).
bool wants_body_address(const Json& head, std::string_view method) {
    if (method == "HEAD")
        return false;
    // Replies with these statuses have no body in HTTP.
    const int status = head.value("status", 0);
    if (status == 101 || status == 204 || status == 205 || status == 304)
        return false;
    for (const auto& h : head["headers"]) {
        const auto& name = h[0].get_ref<const std::string&>();
        if (name.size() == 14 && strncasecmp(name.c_str(), "content-length", 14) == 0) {
            const auto& value = h[1].get_ref<const std::string&>();
            std::size_t length = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
            // The number must use up the whole value. "512" stays on the channel; "70000" is above
            // 65536 and gets an address. "12, 12", or a number too large for size_t, counts as
            // unknown length and gets one too.
            return error != std::errc() || end != value.data() + value.size() || length > addressed_body_size;
        }
    }
    return true;
}

// Accepts the characters that HTTP allows in a method name, so a space or line break cannot get
// into the request line. The cast is needed because isalnum is undefined for negative char values.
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

// One request's state, shared by its I/O task, the page's calls and the gather timer. `create`
// fills in the id, owner, spec and scope before the transfer enters the table, so these can be
// read without a lock; `mutex` guards what changes later. A reader is attached once `channel` or
// `pipe` is set, and the two are never both set.
struct HttpRequests::Transfer : std::enable_shared_from_this<Transfer> {
    std::uint64_t rid = 0;
    TimerService* timers = nullptr;
    bool flush_due = false; // a gather timer runs
    std::string owner;
    HttpRequestSpec spec;
    std::shared_ptr<const UrlScope> scope;
    std::shared_ptr<http::AbortFlag> abort = std::make_shared<http::AbortFlag>();

    std::mutex mutex;
    // Wakes a worker waiting in `piece` when a reader attaches or the request is cancelled.
    std::condition_variable reader;
    bool started = false;
    bool cancelled = false;
    Done head_done;
    std::shared_ptr<Channel> channel;
    std::shared_ptr<BodyPipe> pipe; // the body's reader at its page-scheme address
    // Set by a reader that attaches before the body's end; for a later one the result is in
    // `outcome`.
    Done body_done;
    // Bytes received but not yet passed on, in order of arrival.
    std::string pending;
    std::optional<Result<Json>> outcome; // the body's end, when it came before the reader

    // The callback is taken out under the lock and called after it: a second call finds none, and
    // the callback itself needs the table's lock.
    void answer_head(Result<Json> head) {
        Done done;
        {
            std::lock_guard hold(mutex);
            done = std::exchange(head_done, nullptr);
        }
        if (done)
            done(std::move(head));
    }

    // Takes the next body bytes from `run`. Without a reader they gather in `pending`; a pipe gets
    // them directly, a channel in gathered messages.
    Status piece(std::string_view bytes) {
        std::unique_lock hold(mutex);
        if (cancelled)
            return fail("cancelled");
        if (!channel && !pipe) {
            pending.append(bytes);
            if (pending.size() <= max_waiting_body)
                return {};
            // Waiting releases the lock so that a reader can attach. By the time this wakes,
            // `read_body` has already sent `pending`, or `claim_body` has taken it, so these bytes
            // must not be passed on again.
            reader.wait_for(hold, max_reader_wait, [&] { return channel || pipe || cancelled; });
            if (cancelled)
                return fail("cancelled");
            if (channel)
                return flush_pending();
            if (!pipe)
                return fail("the page did not read the reply body");
            bytes = {}; // already waiting in `pending`
        }
        if (pipe) {
            // Only this thread writes to the pipe, so the bytes stay in order outside the lock,
            // and a page that reads slowly holds back this transfer alone.
            auto out = std::exchange(pending, {});
            auto to = pipe;
            hold.unlock();
            if (!out.empty())
                TRY(to->write(out));
            return to->write(bytes);
        }
        // Sent under the lock, so pieces reach the channel in order even while the reader attaches.
        // A piece waits at most `gather_time` for the ones that follow it.
        pending.append(bytes);
        // Without a timer service nothing would send a partial message later, so the bytes go at
        // once.
        if (!timers || pending.size() >= message_size)
            return flush_pending();
        // One timer serves the pieces that gather: three of 1 KiB within 2 ms leave as one
        // message. The weak pointer lets the transfer be destroyed before the timer fires.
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

    // The caller holds `mutex` and has made sure that `channel` is set. Nothing pending means no
    // message.
    Status flush_pending() {
        if (!pending.empty()) {
            channel->send(Json{{"data", base64_encode(pending)}});
            pending.clear();
        }
        return {};
    }

    // Called when the body has ended, well or badly. Without a reader the result is stored and
    // `pending` stays for whoever attaches.
    void end(Result<Json> result) {
        Done done;
        std::shared_ptr<BodyPipe> to;
        std::string out;
        {
            std::lock_guard hold(mutex);
            if (pipe) {
                to = pipe;
                out = std::exchange(pending, {});
            } else if (!channel) {
                outcome = std::move(result);
                return;
            } else {
                // The last bytes have to leave before the end mark. A failed body gets no end
                // mark; its error reaches the page through `body_done`.
                flush_pending();
                if (result)
                    channel->send(Json{{"end", true}});
            }
            done = std::exchange(body_done, nullptr);
        }
        if (to) {
            if (result && !out.empty()) {
                // A failed last write turns success into an error, so that `finish` and `done`
                // both report it.
                if (auto wrote = to->write(out); !wrote)
                    result = fail(wrote.error());
            }
            to->finish(result ? std::nullopt : std::optional<std::string>(result.error()));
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
            // Shared, so that `rewind_body` can start again at the first byte if the body has to
            // be sent once more.
            auto bytes = std::make_shared<const std::string>(*spec.body);
            request.body_length = bytes->size();
            request.body = http::body_from_bytes(bytes);
            request.rewind_body = [bytes] { return http::body_from_bytes(bytes); };
        }
        request.redirects = {spec.max_redirections > 0 ? http::RedirectMode::follow
                                                       : http::RedirectMode::none,
                             spec.max_redirections,
                             [scope = scope](const url::Url& next) { return scope->allows(next); }, true};
        // The same flag that `cancel` and the destructor fire while the transfer runs.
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
            // Before the head, a failure answers `send`. After it, that callback is spent, so the
            // failure goes to the body's reader.
            if (head_given)
                end(fail(failure_text(done.error())));
            else
                answer_head(fail(failure_text(done.error())));
            return;
        }
        end(Json(nullptr));
    }
};

HttpRequests::HttpRequests(std::shared_ptr<const UrlScope> scope, RunIo run_io, TimerService* timers,
                           std::chrono::milliseconds address_life)
    : scope_(std::move(scope)), run_io_(std::move(run_io)), timers_(timers), address_life_(address_life) {}

// Tasks and callbacks use this object, so it must outlive them. The abort flag, the stopped pipe
// and the notification reach a worker that waits on the network, on a slow page or for a reader.
HttpRequests::~HttpRequests() {
    std::unique_lock hold(mutex_);
    for (auto& [rid, t] : transfers_) {
        std::lock_guard t_hold(t->mutex);
        t->cancelled = true;
        t->abort->fire();
        if (t->pipe)
            t->pipe->stop();
        t->reader.notify_all();
    }
    // The wait releases the table's lock, which ending tasks need in order to lower `running_`.
    idle_.wait(hold, [&] { return running_ == 0; });
}

// Checks the address and method and stores the request; nothing goes out before `send`. The
// transfer is filled in before it enters the table, so no other call can find it half built.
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

// An id of another owner gives null, just like an unknown one. The returned share keeps the
// transfer alive after `forget`.
std::shared_ptr<HttpRequests::Transfer> HttpRequests::find(std::string_view owner, std::uint64_t rid) const {
    std::lock_guard hold(mutex_);
    const auto it = transfers_.find(rid);
    if (it == transfers_.end() || it->second->owner != owner)
        return nullptr;
    return it->second;
}

// Drops the request's unclaimed body addresses too. A running task holds its own share of the
// transfer, and a second call finds nothing to erase.
void HttpRequests::forget(std::uint64_t rid) {
    std::lock_guard hold(mutex_);
    transfers_.erase(rid);
    std::erase_if(offers_, [rid](const auto& offer) { return offer.second.rid == rid; });
}

std::string HttpRequests::offer_body(std::uint64_t rid, std::string owner) {
    const auto now = std::chrono::steady_clock::now();
    auto token = random_hex(32);
    std::lock_guard hold(mutex_);
    // Expired offers are cleared whenever a new one is made, which saves a timer; `claim_body`
    // still checks the time itself.
    std::erase_if(offers_, [now](const auto& offer) { return offer.second.until <= now; });
    offers_[token] = BodyOffer{rid, std::move(owner), now + address_life_};
    return token;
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
        // May run after this call has returned, so the owner is copied out of its view. A failed
        // head ends the request, as no body will follow; a good one may gain `bodyUrl` before the
        // page sees it.
        t->head_done = [this, rid, owner = std::string(owner), method = t->spec.method,
                        done = std::move(done)](Result<Json> head) {
            if (!head)
                forget(rid);
            else if (wants_body_address(*head, method))
                (*head)["bodyUrl"] = page_url(std::string(page_body_path) + offer_body(rid, owner));
            done(std::move(head));
        };
    }
    {
        // Counted before the task is handed over, so the destructor cannot overlook it.
        std::lock_guard hold(mutex_);
        ++running_;
    }
    // Counts the transfer as running until its task has run or was dropped unrun.
    std::shared_ptr<void> running(nullptr, [this](void*) {
        // A shared pointer runs its deleter even for a null pointer, so letting go of the task is
        // what lowers the count. Notifying under the lock keeps the destructor from finishing
        // while `idle_` is still in use.
        std::lock_guard hold(mutex_);
        --running_;
        idle_.notify_all();
    });
    run_io_([t, running = std::move(running)] {
        t->run();
        t->answer_head(fail("request failed")); // a no-op when the head was answered
    });
}

// Attaches a channel as the body's reader. `done` is answered when the body ends, or before this
// returns if it already has.
void HttpRequests::read_body(std::string_view owner, std::uint64_t rid, std::shared_ptr<Channel> channel,
                             Done done) {
    auto t = find(owner, rid);
    if (!t)
        return done(fail("unknown request"));
    if (!channel)
        return done(fail("missing argument: onChunk"));
    // Shared by two ways to answer: `finished`, which forgets the request, and the busy reply,
    // which must not.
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
            // This answer goes through `finished`, so reading before `send` also drops the
            // request.
            outcome = fail("request not sent");
        } else if (t->channel || t->pipe) {
            busy = true;
        } else {
            // Attaching, sending what has gathered and marking the end happen under one lock, so
            // the worker cannot slip a newer piece in between.
            t->channel = std::move(channel);
            t->flush_pending();
            if (t->outcome) {
                if (*t->outcome)
                    t->channel->send(Json{{"end", true}});
                outcome = std::move(t->outcome);
            } else {
                // Moved away only while `outcome` is empty, so the call at the end still finds
                // `finished` intact.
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
    // An unknown id is a success: a page may cancel twice, or after the body has ended.
    if (!t)
        return {};
    {
        std::lock_guard hold(t->mutex);
        // Set before the notification, so a worker that wakes in `piece` sees it and stops.
        t->cancelled = true;
        t->abort->fire();
        if (t->pipe)
            t->pipe->stop();
        t->reader.notify_all();
    }
    forget(rid);
    return {};
}

// Trades a one-time address for the body: the bytes that have gathered, plus a pipe for the rest
// if the transfer is still running.
Result<PageBody> HttpRequests::claim_body(std::string_view owner, std::string_view token) {
    std::shared_ptr<Transfer> t;
    {
        std::lock_guard hold(mutex_);
        const auto it = offers_.find(token);
        if (it == offers_.end())
            return fail("unknown body address");
        if (it->second.owner != owner)
            return fail("body address of another window");
        // Copied before the erase destroys it. From here the address is spent, even if it turns
        // out to be expired; a claim by the wrong owner, refused above, leaves it in place.
        const auto offer = it->second;
        offers_.erase(it);
        if (offer.until <= std::chrono::steady_clock::now())
            return fail("body address expired");
        const auto found = transfers_.find(offer.rid);
        if (found == transfers_.end())
            return fail("unknown request");
        t = found->second;
    }
    const auto rid = t->rid;
    PageBody body;
    std::optional<Result<Json>> outcome;
    {
        std::lock_guard hold(t->mutex);
        if (t->cancelled)
            return fail("cancelled");
        if (t->channel || t->pipe)
            return fail("body already being read");
        // What came before the page asked is served first, from memory; when that was the whole
        // body, it is all there is.
        body.bytes = std::exchange(t->pending, {});
        if (t->outcome) {
            outcome = std::move(t->outcome);
        } else {
            auto pipe = BodyPipe::open();
            if (!pipe)
                return fail(pipe.error());
            // From now on `piece` writes into this pipe, which the transfer and the page's body
            // share.
            t->pipe = *pipe;
            body.pipe = std::move(*pipe);
            t->body_done = [this, rid](Result<Json>) { forget(rid); };
            t->reader.notify_all();
        }
    }
    // Waits until the transfer's lock is released, as `forget` takes the table's lock. If the body
    // ended in failure, the error is returned in place of the gathered bytes.
    if (outcome) {
        forget(rid);
        if (!*outcome)
            return fail(outcome->error());
    }
    return body;
}

// Counts requests that were created but not yet sent as well.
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
        // Two forms are accepted: a list of pairs, which can repeat a name, or an object. Null
        // counts as no headers; one bad entry refuses the request.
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
        // Limited as a 64-bit number before the cast to int: 5000000000 becomes 1000 here and 20
        // in `create`. A value that is not an integer is ignored.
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
    // Serves both cancel operations below: head and body belong to one transfer, so stopping
    // either stops both.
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
