/*
 * Plays the shell from plain records: an operation first passes record(), which logs it and
 * returns any scripted failure, and then changes the window record or its `geometry` entry. A page
 * message goes through the sender check and the parser to the invoke handler, and its reply comes
 * back as text. Events and channel messages end in two logs under `log_mutex_`. Adding or removing
 * a window, or changing its address, takes the same lock, because delivery reads those from other
 * threads. Answers to eval() wait in `main_` until the test pumps it.
 */
#include "platform/fake/fake_shell.hpp"

#include <algorithm>

#include "platform/bridge_protocol.hpp"

namespace qelt::platform::fake {

class FakeShell::Sink final : public EventSink {
  public:
    explicit Sink(FakeShell& shell) : shell_(shell) {}
    void emit(std::string_view event, Json payload) override { shell_.deliver_to_all(event, payload); }
    // An unknown label, or a view the event may not reach, drops the event silently. The payload
    // can be moved inside the loop because create_window() refuses a second window with the same
    // label, so at most one record matches.
    void emit_to(std::string_view label, std::string_view event, Json payload) override {
        std::string target(label);
        std::lock_guard lock(shell_.log_mutex_);
        // Labels are read under the log lock too: windows change only on the main thread, and
        // tests read deliveries after pumping.
        for (const auto& w : shell_.windows_)
            if (w.options.label == target && event_reaches(event, w.options.label, w.url))
                shell_.deliveries_.push_back({target, std::string(event), std::move(payload)});
    }

  private:
    FakeShell& shell_;
};

// Refers to the shell, so it must not outlive it. It keeps its own label and id and never looks
// the window up, so a message sent after the window was destroyed is still logged.
class FakeShell::FakeChannel final : public Channel {
  public:
    FakeChannel(FakeShell& shell, std::string label, std::uint64_t id)
        : shell_(shell), label_(label), id_(id) {}
    void send(Json message) override {
        std::lock_guard lock(shell_.log_mutex_);
        shell_.channel_messages_.push_back({label_, id_, std::move(message)});
    }

  private:
    FakeShell& shell_;
    std::string label_;
    std::uint64_t id_;
};

FakeShell::FakeShell() : sink_(std::make_unique<Sink>(*this)) {}
// Defined here because destroying the `unique_ptr<Sink>` needs the complete Sink, which the header
// only declares.
FakeShell::~FakeShell() = default;

// The pointer is good only until a window is added or removed, since either can move the records
// in the vector.
FakeShell::Window* FakeShell::find(std::string_view label) {
    auto it =
        std::ranges::find(windows_, label, [](const Window& w) { return std::string_view(w.options.label); });
    return it == windows_.end() ? nullptr : &*it;
}

const FakeShell::Window* FakeShell::find(std::string_view label) const {
    return const_cast<FakeShell*>(this)->find(label);
}

// The call is logged first, so failed attempts show up in calls() too. A scripted failure comes
// next and wins over the missing window: after fail("show", "x"), showing an unknown label answers
// "x". It stays in force until succeed(). Success for anything but "create" means that find(label)
// is not null, and the callers rely on that.
Status FakeShell::record(std::string op, std::string_view label) {
    calls_.push_back(op + " " + std::string(label));
    if (auto it = failures_.find(op); it != failures_.end())
        return qelt::fail(it->second);
    if (op != "create" && find(label) == nullptr)
        return qelt::fail("no window " + std::string(label));
    return {};
}

Status FakeShell::create_window(const WindowOptions& options) {
    if (auto status = record("create", options.label); !status)
        return status;
    // Checked after record(), so a refused duplicate is still in the call log.
    if (find(options.label) != nullptr)
        return qelt::fail("window " + options.label + " exists");
    std::lock_guard lock(log_mutex_);
    windows_.push_back(Window{options, options.url, options.title, options.visible, new_bridge_secret(), {}});
    auto& g = geometry[options.label];
    // Inner and outer size start equal, as if the window had no frame. A test that wants one
    // changes `geometry` afterwards, and resize() then keeps the difference.
    g.outer_width = g.inner_width = options.width;
    g.outer_height = g.inner_height = options.height;
    g.decorated = options.decorated;
    // The record is already in the list here, so the first window gets 0x1000 + 1 = 0x1001.
    g.native_id = 0x1000 + windows_.size();
    return {};
}

std::optional<WindowOptions> FakeShell::options(std::string_view label) const {
    if (const auto* w = find(label))
        return w->options;
    return std::nullopt;
}

// Gives the present address and title, as navigate() and set_title() left them, while options()
// keeps the values from creation.
std::vector<WindowInfo> FakeShell::windows() const {
    std::vector<WindowInfo> out;
    for (const auto& w : windows_)
        out.push_back({w.options.label, w.url, w.title, w.visible});
    return out;
}

bool FakeShell::has_window(std::string_view label) const {
    return find(label) != nullptr;
}

Status FakeShell::show(std::string_view label) {
    if (auto status = record("show", label); !status)
        return status;
    find(label)->visible = true;
    return {};
}

Status FakeShell::hide(std::string_view label) {
    if (auto status = record("hide", label); !status)
        return status;
    find(label)->visible = false;
    return {};
}

// Only logs the request. The `focused` flags and the focus handler change through focus_changed(),
// which the test calls itself.
Status FakeShell::focus(std::string_view label) {
    return record("focus", label);
}

Status FakeShell::close(std::string_view label) {
    if (auto status = record("close", label); !status)
        return status;
    // A handler that returns false keeps the window, and the close still counts as a success.
    // Otherwise the log gets "destroy" after "close", and a failure scripted for "destroy" comes
    // back from here.
    if (close_handler_ && !close_handler_(label))
        return {};
    return destroy(label);
}

// Does not ask the close handler. `label` must not view the record's own string, because it is
// still used after the record is erased.
Status FakeShell::destroy(std::string_view label) {
    if (auto status = record("destroy", label); !status)
        return status;
    {
        std::lock_guard lock(log_mutex_);
        std::erase_if(windows_, [&](const Window& w) { return w.options.label == label; });
    }
    // Called with the lock released, so the listener may read deliveries() or emit events without
    // a deadlock.
    if (on_destroyed)
        on_destroyed(label);
    return {};
}

Status FakeShell::set_title(std::string_view label, std::string_view title) {
    if (auto status = record("title", label); !status)
        return status;
    find(label)->title = std::string(title);
    return {};
}

Status FakeShell::navigate(std::string_view label, std::string_view url) {
    if (auto status = record("navigate", label); !status)
        return status;
    // Events from other threads read the address to decide what reaches the view, so it changes
    // under the lock. Title and visibility are not read there, so their setters take none.
    std::lock_guard lock(log_mutex_);
    find(label)->url = std::string(url);
    return {};
}

// `done` is always posted, for failures too, so it never runs inside this call. The script is
// noted and the answer worked out at once; only the handing over waits for the pump.
void FakeShell::eval(std::string_view label, std::string_view script, EvalDone done) {
    if (auto status = record("eval", label); !status) {
        main_.post([done = std::move(done), error = status.error()] { done(qelt::fail(error)); });
        return;
    }
    find(label)->scripts.emplace_back(script);
    Result<Json> answer = eval_answer_ ? eval_answer_(label, script) : Result<Json>(Json(nullptr));
    main_.post([done = std::move(done), answer = std::move(answer)] { done(answer); });
}

// The handler is not owned and must stay alive while it is set. With null, an invoke is answered
// with "no command handler".
void FakeShell::set_invoke_handler(InvokeHandler* handler) {
    handler_ = handler;
}

void FakeShell::set_close_handler(std::function<bool(std::string_view)> handler) {
    close_handler_ = std::move(handler);
}

EventSink& FakeShell::events() {
    return *sink_;
}
MainThread& FakeShell::main_thread() {
    return main_;
}
void FakeShell::quit() {
    calls_.push_back("quit");
    quit_ = true;
}

// This member hides the free function of the same name inside the class, which is why the other
// methods write `qelt::fail`.
void FakeShell::fail(std::string op, std::string text) {
    failures_[std::move(op)] = std::move(text);
}
void FakeShell::succeed(std::string op) {
    failures_.erase(op);
}
std::vector<std::string> FakeShell::calls() const {
    return calls_;
}

void FakeShell::set_eval_answer(std::function<Result<Json>(std::string_view, std::string_view)> answer) {
    eval_answer_ = std::move(answer);
}

// The scripts belong to the window record, so they are gone once the window is destroyed.
std::vector<std::string> FakeShell::scripts(std::string_view label) const {
    const auto* w = find(label);
    return w ? w->scripts : std::vector<std::string>{};
}

void FakeShell::page_message(std::string_view label, const Json& message,
                             std::function<void(std::string)> on_reply, bool top_frame) {
    auto* w = find(label);
    if (w == nullptr || !is_bridge_caller(w->options.label, w->url))
        return;
    // The page's script writes the secret first, then the rest of the message.
    std::string text = message.dump();
    // Puts the secret in front by replacing the opening brace: with secret abc, {"k":"invoke"}
    // becomes {"s":"abc","k":"invoke"}. An empty object is handled apart, as a comma before the
    // closing brace would not be valid JSON. The message must be an object, and the secret must
    // need no JSON escaping.
    if (top_frame)
        text = R"({"s":")" + w->secret + "\"" + (text == "{}" ? "}" : "," + text.substr(1));
    auto parsed = parse_page_message(text, w->secret);
    if (!parsed)
        return;
    // For a refused message `name` carries the error text, not a command name.
    if (parsed->kind == PageMessage::Kind::refused) {
        on_reply(reply_text(qelt::fail(parsed->name)));
        return;
    }
    if (parsed->kind == PageMessage::Kind::emit) {
        deliver_to_all(parsed->name, parsed->args);
        on_reply("null");
        return;
    }
    if (handler_ == nullptr) {
        on_reply(reply_text(qelt::fail("no command handler")));
        return;
    }
    // The channel factory copies the label, so it does not depend on the window record when the
    // handler opens a channel later.
    Caller caller{w->options.label, w->url, [this, label = w->options.label](std::uint64_t id) {
                      return std::shared_ptr<Channel>(std::make_shared<FakeChannel>(*this, label, id));
                  }};
    handler_->invoke(caller, parsed->name, std::move(parsed->args),
                     [on_reply = std::move(on_reply)](Result<Json> result) { on_reply(reply_text(result)); });
}

// Takes the reply apart again from its text form, {"ok":true,"value":...} or
// {"ok":false,"error":...}, so the test sees what survived the encoding.
void FakeShell::page_invoke(std::string_view label, std::string_view name, Json args,
                            std::function<void(Result<Json>)> on_reply, bool top_frame) {
    page_message(
        label, Json{{"k", "invoke"}, {"name", std::string(name)}, {"args", std::move(args)}},
        [on_reply = std::move(on_reply)](std::string text) {
            auto answer = Json::parse(text);
            if (answer.at("ok").get<bool>())
                on_reply(answer.at("value"));
            else
                on_reply(qelt::fail(answer.at("error").get<std::string>()));
        },
        top_frame);
}

std::vector<FakeShell::Delivery> FakeShell::deliveries() const {
    std::lock_guard lock(log_mutex_);
    return deliveries_;
}

std::vector<FakeShell::ChannelMessage> FakeShell::channel_messages() const {
    std::lock_guard lock(log_mutex_);
    return channel_messages_;
}

// Takes `log_mutex_` itself, so a caller must not hold it. Windows are served in the order they
// were created, and each delivery gets its own copy of the payload.
void FakeShell::deliver_to_all(std::string_view event, const Json& payload) {
    std::lock_guard lock(log_mutex_);
    for (const auto& w : windows_)
        if (event_reaches(event, w.options.label, w.url))
            deliveries_.push_back({w.options.label, std::string(event), payload});
}

// destroy() leaves the `geometry` entry in place, so the window record is needed as well before a
// state is given.
std::optional<WindowState> FakeShell::window_state(std::string_view label) const {
    auto* w = find(label);
    auto it = geometry.find(label);
    if (!w || it == geometry.end())
        return std::nullopt;
    WindowState state = it->second;
    state.visible = w->visible;
    return state;
}

Status FakeShell::move(std::string_view label, int x, int y) {
    if (auto status = record("move", label); !status)
        return status;
    auto& g = geometry[std::string(label)];
    g.x = x;
    g.y = y;
    return {};
}

Status FakeShell::resize(std::string_view label, int width, int height) {
    if (auto status = record("resize", label); !status)
        return status;
    auto& g = geometry[std::string(label)];
    // The outer size moves by the same amount as the inner one, which keeps the frame: inner 800
    // and outer 816 resized to 1000 gives outer 1016. This has to come before the inner size is
    // overwritten.
    g.outer_width += width - g.inner_width;
    g.outer_height += height - g.inner_height;
    g.inner_width = width;
    g.inner_height = height;
    return {};
}

Status FakeShell::unminimize(std::string_view label) {
    if (auto status = record("unminimize", label); !status)
        return status;
    geometry[std::string(label)].minimized = false;
    return {};
}

// Each direction has its own operation name, so a test can make "maximize" fail while "unmaximize"
// works.
Status FakeShell::set_maximized(std::string_view label, bool on) {
    if (auto status = record(on ? "maximize" : "unmaximize", label); !status)
        return status;
    geometry[std::string(label)].maximized = on;
    return {};
}

Status FakeShell::set_fullscreen(std::string_view label, bool on) {
    if (auto status = record(on ? "fullscreen" : "unfullscreen", label); !status)
        return status;
    geometry[std::string(label)].fullscreen = on;
    return {};
}

void FakeShell::set_focus_handler(std::function<void(std::string_view, bool)> handler) {
    focus_handler_ = std::move(handler);
}

// The flags are set before the handler runs, so window_state() already shows the new focus there.
// At most one entry is focused, and with `focused` false none is. Nothing goes to the call log.
void FakeShell::focus_changed(std::string_view label, bool focused) {
    for (auto& [name, g] : geometry)
        g.focused = focused && name == label;
    if (focus_handler_)
        focus_handler_(label, focused);
}

} // namespace qelt::platform::fake
