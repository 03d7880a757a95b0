function (op, a, ATTR, ORIGIN) {
  // The agent's page script. The host evaluates it in the page of an agent tab as
  // "(" + this function + ")(op, args, ATTR, ORIGIN)" and reads the JSON text it returns: {ok, v}
  // or {ok: false, error}. It runs to its end without waiting, keeps nothing between calls, and
  // leaves only one trace: the numbering attribute ATTR that "read" writes on listed elements.
  // The host runs it in a script world of its own, so the page's scripts share the document but
  // not the built-ins (JSON, Object and Array prototypes) it relies on. ORIGIN, when it is a text,
  // is the origin that the host judged before a click or a typing: any other document refuses.
  "use strict";
  const SELECTOR = [
    "a[href]", "button", "input:not([type=hidden])", "textarea", "select", "summary",
    "[role=button]", "[role=link]", "[role=checkbox]", "[role=radio]", "[role=tab]",
    "[role=menuitem]", "[role=option]", "[role=switch]", "[role=combobox]", "[role=textbox]",
    "[contenteditable='']", "[contenteditable=true]", "[onclick]",
  ].join(",");
  const SECRET_WORDS =
    /(парол|password|passwd|cvv|cvc|card.?num|cardnumber|номер карты|pin-?code|пин|otp|код из смс|sms.?code)/;
  const SECRET_AUTOCOMPLETE = /^cc-|one-time-code|current-password|new-password/;
  const MAX_ELEMENTS = 250;
  const MAX_TITLE = 200; // code points
  const MAX_ADDRESS = 2048; // code units of a link or form address
  const MAX_TEXT = 40000; // code units of any one text in an answer
  const MAX_ANSWER = 262144; // code units of the whole answer

  const text = (v) => (v == null ? "" : String(v));
  const lower = (v) => (typeof v === "string" ? v.toLowerCase() : "");
  const tagOf = (el) => el.tagName.toLowerCase();
  const present = (v) => v != null && v !== "";

  // The first n code points, read from at most 2n code units so that a huge text costs nothing.
  function codePoints(v, n) {
    const s = text(v);
    if (s.length <= n) return s;
    return Array.from(s.slice(0, 2 * n)).slice(0, n).join("");
  }

  // Lone surrogates (which no UTF-8 reader accepts) become U+FFFD.
  function wellFormed(s) {
    if (typeof s.toWellFormed === "function") return s.toWellFormed();
    let out = "";
    for (let i = 0; i < s.length; i++) {
      const c = s.charCodeAt(i);
      if (c >= 0xd800 && c <= 0xdbff) {
        const d = s.charCodeAt(i + 1);
        if (d >= 0xdc00 && d <= 0xdfff) {
          out += s[i] + s[i + 1];
          i++;
        } else out += "\uFFFD";
      } else out += c >= 0xdc00 && c <= 0xdfff ? "\uFFFD" : s[i];
    }
    return out;
  }

  function clean(v, n) {
    return text(v).replace(/\s+/g, " ").trim().slice(0, n || 80);
  }

  function styleShows(el) {
    const s = getComputedStyle(el);
    return s.visibility !== "hidden" && s.display !== "none" && parseFloat(s.opacity) !== 0;
  }

  function inView(r) {
    return r.bottom > 0 && r.top < innerHeight;
  }

  // The texts that name the field for a person: its labels (<label for> and the wrapping label)
  // and the elements of aria-labelledby.
  function labelTexts(el) {
    const out = [];
    if (el.labels) for (const l of el.labels) out.push(l.textContent);
    const ids = text(el.getAttribute("aria-labelledby")).split(/\s+/).filter(Boolean);
    for (const id of ids) {
      const named = document.getElementById(id);
      if (named) out.push(named.textContent);
    }
    return out.map((t) => text(t).slice(0, 500));
  }

  function secret(el) {
    if (lower(el.type) === "password") return true;
    const ac = lower(el.autocomplete || el.getAttribute("autocomplete") || "");
    if (SECRET_AUTOCOMPLETE.test(ac)) return true;
    const words = [
      el.name, el.id, el.getAttribute("placeholder"), el.getAttribute("aria-label"),
      el.getAttribute("data-testid"),
    ].concat(labelTexts(el));
    return SECRET_WORDS.test(words.map(text).join(" ").replace(/\s+/g, " ").toLowerCase());
  }

  // The first of these that is not blank names the element for the agent.
  function label(el) {
    const sources = [
      () => el.getAttribute("aria-label"),
      () => el.getAttribute("title"),
      () => {
        if (!el.id) return "";
        const l = document.querySelector('label[for="' + CSS.escape(el.id) + '"]');
        return l ? l.innerText : "";
      },
      () => (el.labels && el.labels[0] ? el.labels[0].innerText : ""),
      () => el.innerText,
      () => el.getAttribute("placeholder"),
      () => el.getAttribute("alt"),
      () => el.name,
      () => (el.tagName === "INPUT" && /^(submit|button)$/i.test(text(el.type)) ? el.value : ""),
      () => {
        const img = el.querySelector("img[alt]");
        return img ? img.getAttribute("alt") : "";
      },
    ];
    for (const source of sources) {
      const found = clean(source());
      if (found) return found;
    }
    return "";
  }

  function byId(id) {
    const digits = text(id).replace(/[^0-9]/g, "");
    const el = digits ? document.querySelector("[" + ATTR + '="' + digits + '"]') : null;
    if (!el) {
      throw new Error(
        "Элемент [" + text(id) + "] не найден - страница изменилась. Прочитай её заново (browser_read)",
      );
    }
    return el;
  }

  function target() {
    if (present(a.target)) return byId(a.target);
    if (typeof a.x === "number" && typeof a.y === "number") {
      const el = document.elementFromPoint(a.x, a.y);
      if (!el) throw new Error("В этой точке нет элемента");
      return el;
    }
    throw new Error("Укажи номер элемента (target) или координаты x и y");
  }

  function formOf(el) {
    return el.form instanceof HTMLFormElement ? el.form : el.closest("form");
  }

  function hrefOf(el) {
    const h = el.href;
    if (h && typeof h === "object" && "baseVal" in h) return text(h.baseVal).slice(0, MAX_ADDRESS); // SVG links
    return h ? text(h).slice(0, MAX_ADDRESS) : "";
  }

  function info(el) {
    const r = el.getBoundingClientRect();
    const tag = tagOf(el);
    const type = lower(el.type);
    const form = formOf(el);
    return {
      tag,
      type,
      role: el.getAttribute("role") || "",
      text: label(el),
      href: hrefOf(el),
      inForm: !!form,
      formAction: form ? text(form.getAttribute("action")).slice(0, MAX_ADDRESS) : "",
      submit:
        (tag === "button" && (type === "submit" || (!el.hasAttribute("type") && !!form))) ||
        (tag === "input" && (type === "submit" || type === "image")),
      secret: secret(el),
      editable: tag === "input" || tag === "textarea" || tag === "select" || el.isContentEditable === true,
      x: Math.round(r.left + r.width / 2),
      y: Math.round(r.top + r.height / 2),
    };
  }

  function state() {
    const root = document.documentElement;
    return {
      url: location.href,
      title: codePoints(document.title, MAX_TITLE),
      readyState: document.readyState,
      vw: innerWidth,
      vh: innerHeight,
      scrollY: Math.round(scrollY),
      height: root ? root.scrollHeight : 0,
    };
  }

  function kind(el, tag, type) {
    const role = el.getAttribute("role") || "";
    if (tag === "a") return "ссылка";
    if (tag === "button" || role === "button" || type === "submit" || type === "button") return "кнопка";
    if (tag === "select") return "список";
    if (tag === "textarea" || el.isContentEditable) return "поле";
    if (tag === "input") {
      if (type === "checkbox") return "флажок";
      if (type === "radio") return "переключатель";
      return type && type !== "text" ? "поле " + type : "поле";
    }
    return role || tag;
  }

  function line(n, el, shown) {
    const tag = tagOf(el);
    const type = lower(el.type);
    let out = "[" + n + "] " + kind(el, tag, type) + ' "' + label(el) + '"';
    const href = tag === "a" ? hrefOf(el) : "";
    if (href) out += " -> " + clean(href.replace(/^https?:\/\/(www\.)?/i, ""), 90);
    if ((tag === "input" || tag === "textarea") && type !== "checkbox" && type !== "radio") {
      if (secret(el)) out += " (пароль/карта - вводит только человек)";
      else if (el.value) out += ' = "' + clean(el.value, 60) + '"';
    }
    if (tag === "select" && el.selectedOptions && el.selectedOptions[0]) {
      out += ' = "' + clean(el.selectedOptions[0].text, 60) + '"';
    }
    if (el.checked === true) out += " (отмечено)";
    if (el.disabled === true) out += " (недоступно)";
    if (!shown) out += " (ниже/выше экрана)";
    return out;
  }

  function pageText() {
    return (document.body ? text(document.body.innerText) : "")
      .replace(/[ \t]+/g, " ")
      .replace(/\n\s*\n/g, "\n")
      .trim();
  }

  function read() {
    for (const el of document.querySelectorAll("[" + ATTR + "]")) el.removeAttribute(ATTR);
    // One pass over the matches reads every box; the elements in view come first.
    const near = [];
    const far = [];
    for (const el of document.querySelectorAll(SELECTOR)) {
      const r = el.getBoundingClientRect();
      // Visible: a box of at least one pixel each way, and a style that shows it.
      if (r.width < 1 || r.height < 1 || !styleShows(el)) continue;
      (inView(r) ? near : far).push(el);
    }
    const listed = near.concat(far).slice(0, MAX_ELEMENTS);
    // The lines are built before any attribute is written, so writing cannot make the page lay
    // itself out again between two reads of rendered text.
    const lines = listed.map((el, i) => line(i + 1, el, i < near.length));
    listed.forEach((el, i) => el.setAttribute(ATTR, String(i + 1)));
    let limit = Number(a.maxChars);
    if (!limit) limit = 12000;
    limit = Math.min(30000, Math.max(1000, limit));
    const all = pageText();
    const cut =
      all.length <= limit
        ? all
        : all.slice(0, limit) + "\n…(текст страницы обрезан, всего " + all.length + " знаков)";
    return Object.assign(state(), { text: cut, elements: lines.join("\n"), count: lines.length });
  }

  function pointAt(el, byNumber) {
    if (!byNumber) return [a.x, a.y];
    const r = el.getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  }

  // Before acting: the document must be the one whose origin the host judged.
  function sameDocument() {
    if (typeof ORIGIN === "string" && location.origin !== ORIGIN) {
      throw new Error(
        "Страница сменилась или ещё загружается - подожди (browser_wait) и прочитай её заново (browser_read)",
      );
    }
  }

  function click() {
    sameDocument();
    const el = target();
    const byNumber = present(a.target);
    if (byNumber) el.scrollIntoView({ block: "center", inline: "center", behavior: "instant" });
    const [x, y] = pointAt(el, byNumber);
    const init = { bubbles: true, cancelable: true, view: window, clientX: x, clientY: y, button: 0 };
    try {
      el.dispatchEvent(new PointerEvent("pointerdown", init));
    } catch (e) {
      // Pointer events are an extra; the mouse events below are what pages rely on.
    }
    el.dispatchEvent(new MouseEvent("mousedown", init));
    if (typeof el.focus === "function") el.focus();
    try {
      el.dispatchEvent(new PointerEvent("pointerup", init));
    } catch (e) {
      // as above
    }
    el.dispatchEvent(new MouseEvent("mouseup", init));
    // SVG elements have no click action of their own: they get the click event alone.
    if (typeof el.click === "function") el.click();
    else el.dispatchEvent(new MouseEvent("click", init));
    return { clicked: label(el) || tagOf(el) };
  }

  function fire(el, name) {
    el.dispatchEvent(new Event(name, { bubbles: true }));
  }

  function key(el, name) {
    const init = { key: "Enter", code: "Enter", keyCode: 13, which: 13, bubbles: true, cancelable: true };
    const ev = new KeyboardEvent(name, init);
    // Engines that ignore the legacy codes in the initialiser get them as own properties.
    if (ev.keyCode !== 13) Object.defineProperty(ev, "keyCode", { get: () => 13 });
    if (ev.which !== 13) Object.defineProperty(ev, "which", { get: () => 13 });
    el.dispatchEvent(ev);
    return ev;
  }

  function choose(el, wanted) {
    const options = Array.from(el.options);
    const exact = wanted.trim().toLowerCase();
    const part = wanted.toLowerCase();
    const option =
      options.find((o) => o.text.trim().toLowerCase() === exact || o.value === wanted) ||
      options.find((o) => o.text.toLowerCase().includes(part));
    if (!option) throw new Error("В списке нет варианта «" + wanted + "»");
    el.value = option.value;
    fire(el, "input");
    fire(el, "change");
  }

  function type() {
    sameDocument();
    const el = target();
    if (secret(el)) {
      throw new Error(
        "Это поле для пароля, кода или данных карты - агент его не заполняет. " +
          "Попроси человека ввести самому: «Взять управление»",
      );
    }
    el.scrollIntoView({ block: "center", inline: "nearest", behavior: "instant" });
    if (typeof el.focus === "function") el.focus();
    const value = text(a.text);
    const tag = tagOf(el);
    if (tag === "select") {
      choose(el, value);
    } else if (tag === "input" || tag === "textarea") {
      // The interface's own setter: frameworks that track the value (React among them) see the
      // change only when it does not go through the property they put on the element.
      const proto = tag === "input" ? HTMLInputElement.prototype : HTMLTextAreaElement.prototype;
      const setter = Object.getOwnPropertyDescriptor(proto, "value").set;
      setter.call(el, a.append === true ? el.value + value : value);
      fire(el, "input");
      fire(el, "change");
    } else if (el.isContentEditable) {
      if (a.append !== true) {
        const range = document.createRange();
        range.selectNodeContents(el);
        const selection = getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
      }
      document.execCommand("insertText", false, value);
    } else {
      throw new Error("В этот элемент нельзя ввести текст");
    }
    if (a.submit === true) {
      const down = key(el, "keydown");
      key(el, "keypress");
      key(el, "keyup");
      const form = formOf(el);
      if (!down.defaultPrevented && form) {
        // Through the prototype: a field named "submit" or "requestSubmit" hides the form's own.
        const proto = HTMLFormElement.prototype;
        if (typeof proto.requestSubmit === "function") proto.requestSubmit.call(form);
        else proto.submit.call(form);
      }
    }
    return { typed: value.length, submitted: a.submit === true };
  }

  function scroll() {
    const direction = text(a.direction) || "down";
    let amount = Number(a.amount);
    if (!amount) amount = 0.8;
    const box = present(a.target) ? byId(a.target) : window;
    const height = box === window ? innerHeight : box.clientHeight;
    const distance = amount <= 5 ? amount * height : amount;
    if (direction === "top") {
      box.scrollTo({ left: 0, top: 0, behavior: "instant" });
    } else if (direction === "bottom") {
      const bottom = box === window ? document.documentElement.scrollHeight : box.scrollHeight;
      box.scrollTo({ left: 0, top: bottom, behavior: "instant" });
    } else {
      box.scrollBy({ left: 0, top: direction === "up" ? -distance : distance, behavior: "instant" });
    }
    return state();
  }

  function run() {
    switch (op) {
      case "state":
        return state();
      case "has":
        return Object.assign(state(), {
          found: document.body ? text(document.body.innerText).includes(text(a.text || "")) : false,
        });
      case "back":
        history.back();
        return { back: true };
      case "read":
        return read();
      case "inspect":
        return info(target());
      case "click":
        return click();
      case "type":
        return type();
      case "scroll":
        return scroll();
      default:
        throw new Error("Нет действия " + op);
    }
  }

  // Every text well-formed and bounded, and the whole answer bounded.
  function answer(value) {
    const json = JSON.stringify(value, (key, v) =>
      typeof v === "string" ? wellFormed(v.length > MAX_TEXT ? v.slice(0, MAX_TEXT) : v) : v,
    );
    if (json.length > MAX_ANSWER) return JSON.stringify({ ok: false, error: "Ответ страницы слишком велик" });
    return json;
  }

  try {
    return answer({ ok: true, v: run() });
  } catch (e) {
    let message = "";
    try {
      message = e && e.message ? String(e.message) : String(e);
    } catch (e2) {
      message = "Ошибка на странице";
    }
    return answer({ ok: false, error: message });
  }
}
