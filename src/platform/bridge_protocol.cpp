#include "platform/bridge_protocol.hpp"

#include "base/json_text.hpp"
#include "base/random_text.hpp"

#include "platform/agent_views.hpp"
#include "platform/local_pages.hpp"

namespace qelt::platform {

namespace {

// The bridge's own script world: the only holder of the message handler and of the view's secret.
// It runs in the top frame only, so no other frame has code in this world. It answers the page
// world's "qelt-bridge-hello" with "qelt-bridge-up". A call is one message event, "qelt-bridge-send",
// whose data is the message's text without its opening brace (`"k":...}`), which the secret goes in
// front of, and whose lastEventId is the call's id. The answer is one message event with the same
// id: "qelt-bridge-reply" with the reply text, or "qelt-bridge-fail" with the error text when the
// host rejected the message. Strings cross between script worlds as they are, so no text is cut or
// copied on the way; objects would be copied or withheld.
// `__SECRET__` is replaced by the view's secret (hex, so it needs no escaping).
constexpr std::string_view world_template = R"js((function () {
  "use strict";
  if (window.top !== window || location.protocol !== "qelt-app:") return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var port = handlers && handlers.qelt;
  if (!port) return;
  var post = port.postMessage.bind(port);
  var head = '{"s":"__SECRET__",';
  function toPage(type, id, data) {
    window.dispatchEvent(new MessageEvent(type, { data: data, lastEventId: id }));
  }
  function on(type, handler) {
    window.addEventListener(type, function (e) {
      e.stopImmediatePropagation();
      handler(e);
    }, true);
  }
  on("qelt-bridge-send", function (e) {
    var id = e.lastEventId, text = e.data;
    if (!id || typeof text !== "string") return;
    post(head + text).then(
      function (reply) { toPage("qelt-bridge-reply", id, reply); },
      function (error) { toPage("qelt-bridge-fail", id, String(error && error.message || error)); }
    );
  });
  on("qelt-bridge-hello", function () {
    toPage("qelt-bridge-up", "", null);
  });
  toPage("qelt-bridge-up", "", null);
})();
)js";

// The page world: `window.__qeltHost`. It reaches the bridge's world only through events on its own
// window, which no other frame of another origin can send or hear; calls made before the other
// world is up wait in order. `__CONFIG__` is replaced by the page configuration as the text of a
// JSON string literal. Everything the page can reach is frozen.
constexpr std::string_view page_template = R"js((function () {
  "use strict";
  if (window.top !== window || location.protocol !== "qelt-app:" || window.__qeltHost) return;
  var target = window;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var listenTo = EventTarget.prototype.addEventListener;
  var Event_ = MessageEvent;
  var config = Object.freeze(JSON.parse("__CONFIG__"));
  var stringify = JSON.stringify, parse = JSON.parse;
  var listeners = new Map();
  var channels = new Map();
  var calls = new Map();
  var waiting = [];
  var up = false;
  var nextListener = 1, nextChannel = 1, nextCall = 1;

  function toBridge(pending) {
    dispatch.call(target, new Event_("qelt-bridge-send", { data: pending[1], lastEventId: pending[0] }));
  }
  // Posts one message to the host, given as its JSON object text without the opening brace;
  // resolves with the reply text.
  function post(body) {
    return new Promise(function (resolve, reject) {
      var id = String(nextCall++);
      calls.set(id, { resolve: resolve, reject: reject });
      if (up) toBridge([id, body]);
      else waiting.push([id, body]);
    });
  }
  function on(type, handler) {
    listenTo.call(target, type, function (e) {
      e.stopImmediatePropagation();
      handler(e);
    }, true);
  }
  on("qelt-bridge-up", function () {
    if (up) return;
    up = true;
    waiting.splice(0).forEach(toBridge);
  });
  function settle(e, ok) {
    var call = calls.get(e.lastEventId);
    calls.delete(e.lastEventId);
    if (call) ok ? call.resolve(e.data) : call.reject(e.data);
  }
  on("qelt-bridge-reply", function (e) { settle(e, true); });
  on("qelt-bridge-fail", function (e) { settle(e, false); });

  function send(message) {
    return post(stringify(message).slice(1));
  }
  function invoke(name, args) {
    var text;
    try {
      text = stringify(args === undefined ? {} : args);
    } catch (e) {
      return Promise.reject(String(e));
    }
    if (text === undefined) text = "null";
    // The arguments are written once, as their JSON text, into the message.
    var message = '"k":"invoke","name":' + stringify(String(name)) + ',"args":' + text + "}";
    return post(message).then(function (reply) {
      var answer = parse(reply);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  }
  function Channel() {
    var id = nextChannel++;
    Object.defineProperty(this, "id", { value: id });
    this.onmessage = null;
    channels.set(id, this);
  }
  Channel.prototype.toJSON = function () {
    return "__CHANNEL__:" + this.id;
  };
  function listen(event, handler) {
    var id = nextListener++;
    var name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, handler);
    return Promise.resolve(function unlisten() {
      var set = listeners.get(name);
      if (set) set.delete(id);
    });
  }
  function emit(event, payload) {
    return send({ k: "emit", event: String(event), payload: payload === undefined ? null : payload }).then(
      function (reply) {
        var answer = parse(reply);
        if (answer && answer.ok === false) throw answer.error;
      }
    );
  }
  function deliver(event, payload) {
    var set = listeners.get(event);
    if (!set) return;
    Array.from(set.values()).forEach(function (handler) {
      try {
        handler(payload);
      } catch (e) {
        setTimeout(function () { throw e; });
      }
    });
  }
  function channelMessage(id, message) {
    var channel = channels.get(id);
    if (channel && typeof channel.onmessage === "function") channel.onmessage(message);
  }
  var host = Object.freeze({
    invoke: invoke,
    listen: listen,
    emit: emit,
    Channel: Channel,
    config: config,
    __event: deliver,
    __channel: channelMessage,
  });
  Object.defineProperty(window, "__qeltHost", { value: host, enumerable: false, writable: false, configurable: false });
  dispatch.call(target, new Event_("qelt-bridge-hello"));
  send({ k: "ready" });
})();
)js";

} // namespace

bool is_bridge_caller(std::string_view label, std::string_view url) {
    const bool own_label = label == "main" || label == "quick" || label == "dictate" ||
                           (label.starts_with("chat-") && label.size() > 5);
    return own_label && is_local_page_url(url);
}

bool event_reaches(std::string_view event, std::string_view label, std::string_view url) {
    if (!is_bridge_caller(label, url))
        return false;
    if (event == agent_event && is_agent_label(label))
        return false;
    return true;
}

std::string new_bridge_secret() {
    return random_hex(32);
}

namespace {

PageMessage refused(std::string text) {
    return PageMessage{PageMessage::Kind::refused, std::move(text), nullptr};
}

} // namespace

std::optional<PageMessage> parse_page_message(std::string_view text, std::string_view secret) {
    if (secret.empty())
        return std::nullopt;
    const std::string head = "{\"s\":\"" + std::string(secret) + "\"";
    if (!text.starts_with(head))
        return std::nullopt;
    if (text.size() > max_message_bytes)
        return refused("Сообщение страницы слишком большое (больше " +
                       std::to_string(max_message_bytes / (1024 * 1024)) + " МБ)");
    // One parse, straight into the values the commands take.
    auto read = json::read(text, max_message_depth);
    if (!read.value && read.failure == json::ReadFailure::too_deep)
        return refused("Аргументы вложены слишком глубоко (больше " + std::to_string(max_message_depth) +
                       " уровней)");
    if (!read.value || !read.value->is_object())
        return refused("Сообщение страницы не разобрано: неверный JSON");
    auto& message = *read.value;
    auto k = message.find("k");
    if (k == message.end() || !k->is_string())
        return refused("Сообщение страницы без вида");
    const auto& kind = k->get_ref<const std::string&>();
    PageMessage out;
    if (kind == "invoke") {
        auto name = message.find("name");
        auto args = message.find("args");
        if (name == message.end() || !name->is_string() || args == message.end())
            return refused("Вызов страницы без имени команды или аргументов");
        out.kind = PageMessage::Kind::invoke;
        out.name = name->get<std::string>();
        out.args = std::move(*args);
    } else if (kind == "emit") {
        auto event = message.find("event");
        if (event == message.end() || !event->is_string())
            return refused("Событие страницы без имени");
        out.kind = PageMessage::Kind::emit;
        out.name = event->get<std::string>();
        auto payload = message.find("payload");
        out.args = payload == message.end() ? Json(nullptr) : std::move(*payload);
    } else if (kind == "ready") {
        out.kind = PageMessage::Kind::ready;
    } else {
        return refused("Неизвестный вид сообщения страницы: " + kind);
    }
    return out;
}

std::string reply_text(const Result<Json>& result) {
    if (!result) {
        Json answer{{"ok", false}, {"error", result.error()}};
        return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    // The value is written once, straight into the answer's text.
    std::string text = "{\"ok\":true,\"value\":";
    json::write(*result, text);
    text += '}';
    return text;
}

// The payload is written straight into the script (the same text nlohmann's dump gives).
std::string event_script(std::string_view event, const Json& payload) {
    std::string script = "window.__qeltHost&&window.__qeltHost.__event(";
    json::write(Json(std::string(event)), script);
    script += ',';
    json::write(payload, script);
    script += ");";
    return script;
}

std::string channel_script(std::uint64_t id, const Json& message) {
    std::string script = "window.__qeltHost&&window.__qeltHost.__channel(" + std::to_string(id) + ",";
    json::write(message, script);
    script += ");";
    return script;
}

std::string bridge_world_script(std::string_view secret) {
    std::string script(world_template);
    const std::string_view marker = "__SECRET__";
    script.replace(script.find(marker), marker.size(), secret);
    return script;
}

std::string bridge_script(const Json& page_config) {
    std::string script(page_template);
    auto put = [&](std::string_view marker, const std::string& value) {
        script.replace(script.find(marker), marker.size(), value);
    };
    // A JSON text inside a JSON string literal: the inner quotes come out escaped; the outer
    // quotes of the literal are already in the template.
    auto literal = Json(page_config.dump(-1, ' ', true)).dump(-1, ' ', true);
    put("\"__CONFIG__\"", literal);
    return script;
}

} // namespace qelt::platform
