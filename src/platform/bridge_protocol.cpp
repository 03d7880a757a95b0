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
// host rejected the message. A call's long texts (see `partMin`) come just before it, one
// "qelt-bridge-part" event each, and are posted with the message as one array: [message, part...];
// a reply that is such an array reaches the page as one "qelt-bridge-reply-part" event per part
// before the reply.
// Strings cross between script worlds as they are, so no text is cut or copied on the way; objects
// would be copied or withheld.
// `__SECRET__` is replaced by the view's secret (hex, so it needs no escaping).
constexpr std::string_view world_template = R"js((function () {
  "use strict";
  if (window.top !== window || location.protocol !== "qelt-app:") return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var port = handlers && handlers.qelt;
  if (!port) return;
  var post = port.postMessage.bind(port);
  var head = '{"s":"__SECRET__",';
  var initMessage = MessageEvent.prototype.initMessageEvent, spare = new MessageEvent("qelt-bridge-reply");
  function toPage(type, id, data) {
    var event = spare;
    if (event.eventPhase !== 0) event = new MessageEvent(type, { data: data, lastEventId: id });
    else initMessage.call(event, type, false, false, data, "", id, null, []);
    window.dispatchEvent(event);
  }
  function on(type, handler) {
    window.addEventListener(type, function (e) {
      e.stopImmediatePropagation();
      handler(e);
    }, true);
  }
  // Long texts of a call come first, one "qelt-bridge-part" event each, and travel beside the
  // message's text as further items of one array.
  var parts = [];
  on("qelt-bridge-part", function (e) {
    if (typeof e.data === "string") parts.push(e.data);
  });
  on("qelt-bridge-send", function (e) {
    var id = e.lastEventId, text = e.data, mine = parts;
    if (mine.length) parts = [];
    if (!id || typeof text !== "string") return;
    post(mine.length ? [head + text].concat(mine) : head + text).then(
      function (reply) {
        // An array is the reply's text and the long texts that go beside it.
        if (typeof reply === "string") return toPage("qelt-bridge-reply", id, reply);
        for (var i = 1; i < reply.length; i++) toPage("qelt-bridge-reply-part", id, reply[i]);
        toPage("qelt-bridge-reply", id, reply[0]);
      },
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

  var initMessage = Event_.prototype.initMessageEvent, spare = new Event_("qelt-bridge-send");
  function fire(type, data, id) {
    var event = spare;
    if (event.eventPhase !== 0) event = new Event_(type, { data: data, lastEventId: id });
    else initMessage.call(event, type, false, false, data, "", id, null, []);
    dispatch.call(target, event);
  }
  function toBridge(id, body, parts) {
    for (var i = 0; parts && i < parts.length; i++) fire("qelt-bridge-part", parts[i], id);
    fire("qelt-bridge-send", body, id);
  }
  // Posts one message to the host, given as its JSON object text without the opening brace, and
  // the long texts that go beside it. `done(ok, text, parts)` is called once, with the reply's
  // text and its long texts, or with the host's error text.
  function post(body, parts, done) {
    var id = String(nextCall++);
    calls.set(id, done);
    if (up) toBridge(id, body, parts);
    else waiting.push([id, body, parts]);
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
    waiting.splice(0).forEach(function (call) { toBridge(call[0], call[1], call[2]); });
  });
  var replyParts = new Map();
  on("qelt-bridge-reply-part", function (e) {
    var list = replyParts.get(e.lastEventId);
    if (!list) replyParts.set(e.lastEventId, (list = []));
    list.push(e.data);
  });
  function settle(e, ok) {
    var id = e.lastEventId, done = calls.get(id), parts = null;
    if (replyParts.size) {
      parts = replyParts.get(id) || null;
      replyParts.delete(id);
    }
    if (!done) return;
    calls.delete(id);
    done(ok, e.data, parts);
  }
  // Settles a promise with the host's answer: {ok, value} (its long texts put back) or
  // {ok: false, error}; a message that is not a call is answered null.
  function answerTo(resolve, reject) {
    return function (ok, text, parts) {
      if (!ok) return reject(text);
      try {
        var answer = parse(text);
        if (answer && answer.ok === false) reject(answer.error);
        else resolve(answer && (answer.parts ? putParts(answer, parts) : answer.value));
      } catch (e) {
        reject(e);
      }
    };
  }
  // Puts the long texts of a reply back at the paths its "parts" names, in order.
  function putParts(answer, parts) {
    var paths = answer.parts;
    if (!parts || parts.length !== paths.length) throw "Ответ без своих частей";
    for (var i = 0; i < paths.length; i++) {
      var path = paths[i], at = answer;
      for (var j = 0; j < path.length - 1; j++) at = at[path[j]];
      at[path[path.length - 1]] = parts[i];
    }
    return answer.value;
  }
  on("qelt-bridge-reply", function (e) { settle(e, true); });
  on("qelt-bridge-fail", function (e) { settle(e, false); });

  // Sends a message that is not a call: its answer is "null", or an error the host refused it with.
  function send(message) {
    var text;
    try {
      text = stringify(message).slice(1);
    } catch (e) {
      return Promise.reject(String(e));
    }
    return new Promise(function (resolve, reject) {
      post(text, null, answerTo(function () { resolve(); }, reject));
    });
  }
  // A long text among the top-level arguments of a plain object goes beside the message as it
  // is: the page does not escape it and the host does not parse it. The message names its keys in
  // "parts", in the order the texts follow. Texts with a lone surrogate stay in the JSON, which
  // the host refuses as ever; anything with toJSON of its own stays there too.
  var partMin = 16384;
  var hasOwn = Object.prototype.hasOwnProperty, getProto = Object.getPrototypeOf;
  var objectProto = Object.prototype, stringProto = String.prototype, create = Object.create;
  var wellFormed = stringProto.isWellFormed;
  function splitParts(args) {
    if (typeof wellFormed !== "function" || stringProto.toJSON !== undefined) return null;
    if (!args || typeof args !== "object" || typeof args.toJSON === "function") return null;
    var proto = getProto(args);
    if (proto !== objectProto && proto !== null) return null;
    // Most calls have no long text: a first look finds that without making anything.
    var key, value, found = false;
    for (key in args) {
      value = args[key];
      if (typeof value === "string" && value.length >= partMin && hasOwn.call(args, key)) {
        found = true;
        break;
      }
    }
    if (!found) return null;
    // The values are read once more here, and `rest` keeps them: JSON.stringify writes those.
    var keys = [], parts = [], others = [];
    for (key in args) {
      if (!hasOwn.call(args, key)) continue;
      value = args[key];
      if (typeof value === "string" && value.length >= partMin && wellFormed.call(value)) {
        keys.push(key);
        parts.push(value);
      } else {
        others.push(key, value);
      }
    }
    if (!keys.length) return null;
    var rest = create(null);
    for (var i = 0; i < others.length; i += 2) rest[others[i]] = others[i + 1];
    return { rest: rest, keys: keys, parts: parts };
  }
  function invoke(name, args) {
    var text, split = null;
    try {
      if (args === undefined) args = {};
      split = splitParts(args);
      text = stringify(split ? split.rest : args);
    } catch (e) {
      return Promise.reject(String(e));
    }
    if (text === undefined) text = "null";
    // The arguments are written once, as their JSON text, into the message.
    var message = '"k":"invoke","name":' + stringify(String(name)) + ',"args":' + text;
    if (split) message += ',"parts":' + stringify(split.keys);
    return new Promise(function (resolve, reject) {
      post(message + "}", split && split.parts, answerTo(resolve, reject));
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
    return send({ k: "emit", event: String(event), payload: payload === undefined ? null : payload });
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

constexpr const char* parts_mismatch = "Части сообщения страницы не сходятся с его ключами";

// Puts the long texts that came beside an invoke into its arguments, under the keys its "parts"
// names in order. False when they do not fit: another count, a key twice or already there.
bool put_parts(const Json& keys, Json& args, std::vector<std::string>& parts) {
    if (!keys.is_array() || keys.size() != parts.size() || !args.is_object())
        return false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!keys[i].is_string() || args.contains(keys[i].get_ref<const std::string&>()))
            return false;
        args[keys[i].get_ref<const std::string&>()] = std::move(parts[i]);
    }
    return true;
}

} // namespace

std::optional<PageMessage> parse_page_message(std::string_view text, std::string_view secret) {
    return parse_page_message(text, {}, secret);
}

std::optional<PageMessage> parse_page_message(std::string_view text, std::vector<std::string> parts,
                                              std::string_view secret) {
    if (secret.empty())
        return std::nullopt;
    const std::string head = "{\"s\":\"" + std::string(secret) + "\"";
    if (!text.starts_with(head))
        return std::nullopt;
    std::size_t size = text.size();
    for (const auto& part : parts)
        size += part.size();
    if (size > max_message_bytes)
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
        auto keys = message.find("parts");
        if ((keys != message.end() || !parts.empty()) &&
            !put_parts(keys == message.end() ? Json() : *keys, out.args, parts))
            return refused(parts_mismatch);
    } else if (!parts.empty()) {
        return refused(parts_mismatch);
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

namespace {

bool is_long_text(const Json& value) {
    if (!value.is_string())
        return false;
    const auto& text = value.get_ref<const std::string&>();
    return text.size() >= reply_part_min && json::valid_utf8(text);
}

// The steps from the answer's value to a text: a key, or an index where the key is null.
using PartPath = std::vector<std::pair<const std::string*, std::size_t>>;

Json path_json(const PartPath& path) {
    Json out = Json::array({"value"});
    for (const auto& [key, index] : path)
        key ? out.push_back(*key) : out.push_back(index);
    return out;
}

// Moves `item` into `out` when it is a long text, leaving null in its place and its path in
// `paths`; else looks into it, down to the value's second level. The path is only written out for
// a text taken, so that a reply without long texts costs a walk and no allocation.
void take_parts(Json& item, PartPath& path, Json& paths, std::vector<std::string>& out) {
    if (is_long_text(item)) {
        out.push_back(std::move(item.get_ref<std::string&>()));
        item = nullptr;
        paths.push_back(path_json(path));
        return;
    }
    if (path.size() >= 2)
        return;
    if (item.is_array()) {
        for (std::size_t i = 0; i < item.size(); ++i) {
            path.emplace_back(nullptr, i);
            take_parts(item[i], path, paths, out);
            path.pop_back();
        }
    } else if (item.is_object()) {
        for (auto& [key, value] : item.get_ref<Json::object_t&>()) {
            // The page puts a part back by assignment, which "__proto__" would not take.
            if (key == "__proto__")
                continue;
            path.emplace_back(&key, 0);
            take_parts(value, path, paths, out);
            path.pop_back();
        }
    }
}

} // namespace

PageReply reply_message(Result<Json> result) {
    PageReply reply;
    if (!result) {
        reply.text = reply_text(result);
        return reply;
    }
    Json paths = Json::array();
    PartPath path;
    take_parts(*result, path, paths, reply.parts);
    reply.text = "{\"ok\":true,\"value\":";
    json::write(*result, reply.text);
    if (!reply.parts.empty()) {
        reply.text += ",\"parts\":";
        json::write(paths, reply.text);
    }
    reply.text += '}';
    return reply;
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
