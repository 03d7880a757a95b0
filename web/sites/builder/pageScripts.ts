// The two scripts that run inside the preview: the bridge (links, forms, scrolling, theme) that
// every preview carries, and the visual editor of edit mode. They are written as functions so that
// they are type-checked here, and handed to the page as their source text; they must use nothing
// from outside their own body. They talk to the builder only by window messages, to the opener
// when the preview has one (a separate window), else to the frame's parent.

/* eslint-disable @typescript-eslint/no-explicit-any */

function previewBridge(scroll: number): void {
  const w = window as any;
  w.__qeltPreview = 1;
  const target: Window = window.opener || window.parent;
  const post = (msg: unknown) => target.postMessage(msg, "*");
  const editing = () => !!document.body && document.body.hasAttribute("data-ve-on");

  document.addEventListener(
    "click",
    (e) => {
      if (editing()) return;
      const start = e.target as Element | null;
      const a = start && start.closest ? start.closest("a[href]") : null;
      if (!a) return;
      const href = (a.getAttribute("href") || "").trim();
      if (/^javascript:/i.test(href)) return;
      e.preventDefault();
      if (href === "" || href === "#") return;
      if (href.charAt(0) === "#") {
        let id = href.slice(1);
        try {
          id = decodeURIComponent(id);
        } catch {
          // keep the raw name
        }
        const el = document.getElementById(id) || document.getElementsByName(id)[0];
        if (el) el.scrollIntoView({ behavior: "smooth", block: "start" });
        return;
      }
      if (/^(https?:|mailto:|tel:|\/\/)/i.test(href)) {
        post({ qeltOpen: href.indexOf("//") === 0 ? "https:" + href : href });
        return;
      }
      let path = href.replace(/^\.\//, "").replace(/^\/+/, "");
      path = path.split("#")[0].split("?")[0];
      if (path === "" || path.charAt(path.length - 1) === "/") path += "index.html";
      else if (!/\.[^/.]+$/.test(path)) path += ".html";
      if (/\.html?$/i.test(path)) post({ qeltPage: path });
    },
    true,
  );

  // A press of a person (not of a script) on the page: outside addresses open only right after one.
  document.addEventListener(
    "pointerdown",
    (e) => {
      if (e.isTrusted) post({ qeltPointer: 1 });
    },
    true,
  );

  document.addEventListener(
    "submit",
    (e) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      post({ qeltLead: 1 });
      if (editing()) return;
      const form = e.target as HTMLFormElement;
      const note = document.createElement("p");
      note.style.padding = "16px 0";
      note.style.fontWeight = "600";
      note.textContent =
        form.getAttribute("data-success") || "Спасибо! Заявка отправлена, скоро свяжемся с вами.";
      form.replaceChildren(note);
    },
    true,
  );

  window.addEventListener("message", (e) => {
    if (e.source !== target) return;
    const d = e.data;
    if (!d || typeof d !== "object" || !("qeltVars" in d)) return;
    const head = document.head || document.documentElement;
    let style = document.getElementById("qelt-vars");
    if (!style) {
      style = document.createElement("style");
      style.id = "qelt-vars";
      head.appendChild(style);
    }
    style.textContent = typeof d.qeltVars === "string" ? d.qeltVars : "";
    let font = document.getElementById("qelt-font") as HTMLLinkElement | null;
    if (typeof d.font === "string" && d.font) {
      if (!font) {
        font = document.createElement("link");
        font.id = "qelt-font";
        font.rel = "stylesheet";
        head.appendChild(font);
      }
      font.href = d.font;
    } else if (font) font.remove();
  });

  // This runs in the previewed page, which has none of our modules: its own timer.
  let timer: ReturnType<typeof setTimeout> | undefined;
  window.addEventListener(
    "scroll",
    () => {
      // eslint-disable-next-line no-restricted-globals -- runs in the previewed page, not ours
      clearTimeout(timer);
      // eslint-disable-next-line no-restricted-globals -- runs in the previewed page, not ours
      timer = setTimeout(() => post({ qeltScroll: window.scrollY }), 150);
    },
    { passive: true },
  );

  if (scroll > 0) {
    const go = () => window.scrollTo(0, Math.round(scroll));
    if (document.readyState === "complete") go();
    else window.addEventListener("load", go);
  }
}

function visualEditor(): void {
  const target: Window = window.opener || window.parent;
  const post = (msg: unknown) => target.postMessage(msg, "*");
  const INLINE = new Set(
    "A SPAN STRONG B EM I SMALL BR SUP SUB MARK U S CODE ABBR TIME LABEL Q DEL INS".split(" "),
  );
  const EXCLUDED = new Set(
    "HTML BODY SCRIPT STYLE IMG INPUT TEXTAREA SELECT IFRAME VIDEO FORM UL OL TABLE TR TBODY THEAD svg SVG PATH path".split(
      " ",
    ),
  );
  const BLOCKS = new Set(["P", "LI", "DIV", "BLOCKQUOTE", "TD", "DD"]);

  const style = document.createElement("style");
  style.textContent =
    ".ve-h{outline:2px dashed #7C3AED;outline-offset:2px;cursor:text}" +
    "img.ve-h{cursor:pointer}" +
    ".ve-on{outline:2px solid #7C3AED;outline-offset:2px;background:rgba(124,58,237,.06)}";
  (document.head || document.documentElement).appendChild(style);

  const numberOf = (el: Element) => Number(el.getAttribute("data-ve"));
  const byNumber = (n: unknown) =>
    document.querySelector('[data-ve="' + Number(n) + '"]') as HTMLElement | null;

  const isText = (el: Element) =>
    el.hasAttribute("data-ve") &&
    !EXCLUDED.has(el.tagName) &&
    (el.textContent || "").trim() !== "" &&
    Array.from(el.querySelectorAll("*")).every((c) => INLINE.has(c.tagName));

  const targetOf = (node: EventTarget | null): HTMLElement | null => {
    let el: Element | null =
      node instanceof Element ? node : node instanceof Node ? node.parentElement : null;
    if (el && el.tagName === "IMG" && el.hasAttribute("data-ve")) return el as HTMLElement;
    while (el && el !== document.body && el !== document.documentElement) {
      if (isText(el)) return el as HTMLElement;
      el = el.parentElement;
    }
    return null;
  };

  const cleanCopy = (el: Element) => {
    const copy = el.cloneNode(true) as Element;
    for (const c of [copy, ...Array.from(copy.querySelectorAll("*"))]) {
      c.removeAttribute("contenteditable");
      c.removeAttribute("spellcheck");
      c.classList.remove("ve-h", "ve-on");
      if (c.getAttribute("class") === "") c.removeAttribute("class");
    }
    return copy.innerHTML;
  };

  let hover: HTMLElement | null = null;
  let editing: HTMLElement | null = null;
  let before = "";

  const commit = () => {
    const el = editing;
    if (!el) return;
    editing = null;
    el.removeAttribute("contenteditable");
    el.removeAttribute("spellcheck");
    el.classList.remove("ve-on");
    if (el.getAttribute("class") === "") el.removeAttribute("class");
    const html = cleanCopy(el);
    if (html !== before) post({ ve: "text", i: numberOf(el), html });
  };

  document.addEventListener(
    "mouseover",
    (e) => {
      const t = targetOf(e.target);
      if (hover && hover !== t) hover.classList.remove("ve-h");
      hover = t && t !== editing ? t : null;
      if (hover) hover.classList.add("ve-h");
    },
    true,
  );

  document.addEventListener(
    "click",
    (e) => {
      e.preventDefault();
      const t = targetOf(e.target);
      if (t && t.tagName === "IMG") {
        commit();
        const box = t.getBoundingClientRect();
        post({
          ve: "sel",
          kind: "img",
          i: numberOf(t),
          src: t.getAttribute("src") || "",
          alt: t.getAttribute("alt") || "",
          gen: t.getAttribute("data-gen") || t.getAttribute("data-gen-done") || "",
          ratio: t.getAttribute("data-ratio") || "",
          w: Math.round(box.width),
          h: Math.round(box.height),
        });
        return;
      }
      if (!t) {
        commit();
        post({ ve: "sel", kind: null });
        return;
      }
      if (t !== editing) {
        commit();
        t.classList.remove("ve-h");
        before = cleanCopy(t);
        editing = t;
        t.classList.add("ve-on");
        t.setAttribute("contenteditable", "true");
        t.setAttribute("spellcheck", "true");
        t.focus();
      }
      const link = t.closest("a[data-ve]");
      post({
        ve: "sel",
        kind: "text",
        i: numberOf(t),
        tag: t.tagName,
        link: link ? numberOf(link) : null,
        href: link ? link.getAttribute("href") : null,
      });
    },
    true,
  );

  document.addEventListener("submit", (e) => e.preventDefault(), true);
  document.addEventListener(
    "focusout",
    (e) => {
      if (editing && e.target === editing) commit();
    },
    true,
  );
  document.addEventListener(
    "keydown",
    (e) => {
      const el = editing;
      if (!el) return;
      if (e.key === "Escape" || (e.key === "Enter" && !e.shiftKey && !BLOCKS.has(el.tagName))) {
        e.preventDefault();
        commit();
        el.blur();
      }
    },
    true,
  );
  document.addEventListener(
    "paste",
    (e) => {
      if (!editing) return;
      e.preventDefault();
      const text = e.clipboardData ? e.clipboardData.getData("text/plain") : "";
      document.execCommand("insertText", false, text);
    },
    true,
  );

  window.addEventListener("message", (e) => {
    if (e.source !== target) return;
    const d = e.data;
    if (!d || typeof d !== "object") return;
    if ("veSrc" in d) {
      const el = byNumber(d.veSrc);
      if (el && typeof d.url === "string") {
        el.setAttribute("src", d.url);
        el.removeAttribute("srcset");
      }
    } else if ("veHide" in d) {
      const el = byNumber(d.veHide);
      if (el) el.style.display = "none";
    } else if ("veHref" in d) {
      const el = byNumber(d.veHref);
      if (el && typeof d.href === "string") el.setAttribute("href", d.href);
    } else if ("veBlur" in d) {
      const el = editing;
      commit();
      if (el) el.blur();
    }
  });
}

/** The bridge's source, run with the page's remembered scroll position. */
export function previewBridgeScript(scroll: number): string {
  const y = Number.isFinite(scroll) ? scroll : 0;
  return "(" + previewBridge.toString() + ")(" + JSON.stringify(y) + ");";
}

/** The visual editor's source. */
export function visualEditorScript(): string {
  return "(" + visualEditor.toString() + ")();";
}
