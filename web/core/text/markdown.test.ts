import hljs from "highlight.js/lib/common";
import { StreamedHtml } from "../../chat/streamRender";
import { loadMath, renderMarkdown } from "./markdown";

// Detection runs in slices between tasks; on a busy machine all of it may take a few seconds.
const DETECTION = { timeout: 100_000 };

/** The HTML in a container on the page, where a finished detection puts its result. */
function onPage(html: string): HTMLElement {
  const root = dom(html);
  document.body.append(root);
  return root;
}

function dom(html: string): HTMLElement {
  const root = document.createElement("div");
  root.className = "md";
  root.innerHTML = html;
  return root;
}

beforeAll(async () => {
  await loadMath();
});

/** The element tree without text: "p(code a)"; a typeset formula is "F", a display one "DF". */
function outline(el: Element): string {
  return [...el.children]
    .map((c) => {
      if (c.classList.contains("katex-display")) return "DF";
      if (c.classList.contains("katex")) return "F";
      // Highlighting spans are not the text's structure.
      const inner = c.tagName === "CODE" ? "" : outline(c);
      return c.tagName.toLowerCase() + (inner ? `(${inner})` : "");
    })
    .join(" ");
}

/** What a reader sees, white space folded, with each typeset formula shown as "⟨F⟩". */
function visible(root: HTMLElement): string {
  const copy = root.cloneNode(true) as HTMLElement;
  for (const f of copy.querySelectorAll(".katex-display, .katex")) if (f.isConnected) f.replaceWith("⟨F⟩");
  for (const f of copy.querySelectorAll(".katex")) f.replaceWith("⟨F⟩");
  return copy.textContent!.replace(/\s+/g, " ").trim();
}

describe("sanitising", () => {
  test.each([
    ["an image with onerror", '<img src="x" onerror="alert(1)">'],
    ["a script element", "<script>alert(1)</script> hi"],
    ["an onclick attribute", '<p onclick="alert(1)">hi</p>'],
    ["a javascript: link", "[a](javascript:alert(1))"],
    ["a javascript: link with entities", "[a](jav&#x09;ascript:alert(1))"],
    ["a formula link", "$\\href{javascript:alert(1)}{x}$"],
    ["a display formula link", "$$\\href{javascript:alert(1)}{x}$$"],
    ["a citation to a javascript: source", "see [1]"],
    ["a formula in a link title", '[a](https://x.ru "$x$") and $y$'],
    ["a formula in an image alt", '![$x" onerror=alert(1) $](https://x.ru/a.png) $y$'],
    ["a code block that closes its own element", "```js\n</code></pre><img src=x onerror=alert(1)>\n```"],
    ["a detected code block of markup", "```\n<img src=x onerror=alert(1)><script>alert(1)</script>\n```"],
  ])("%s leaves no handler and no javascript: address", (_, text) => {
    const root = dom(renderMarkdown(text, [{ url: "javascript:alert(1)", title: "evil" }]));
    expect(root.querySelector("script")).toBeNull();
    for (const el of root.querySelectorAll("*")) {
      for (const attr of el.attributes) {
        expect(attr.name, `${el.tagName} ${attr.name}`).not.toMatch(/^on/);
        expect(attr.value.replace(/\s/g, "").toLowerCase()).not.toContain("javascript:");
      }
    }
  });

  test.each([
    [
      "a form with its controls",
      '<form action="https://x.ru/s"><input name="q" value="секрет"><button>Найти</button></form>',
    ],
    ["a button with its own address", '<button formaction="https://x.ru/s" form="f">Отправить</button>'],
    [
      "a list and a text field",
      "<select name=a><option>A</option><optgroup><option>B</option></optgroup></select><textarea name=t>текст</textarea>",
    ],
    ["an input with a list", '<input list="l" name=q><datalist id="l"><option value="x"></datalist>'],
  ])("%s goes, finished and streamed", (_, html) => {
    const text = `Ответ:\n\n${html}\n\nКонец.`;
    const streamed = document.createElement("div");
    const stream = new StreamedHtml(streamed);
    for (let n = 1; n <= text.length; n += 7)
      stream.update(text.slice(0, n), true, (t) => renderMarkdown(t, [], false, true));
    stream.update(text, true, (t) => renderMarkdown(t, [], false, true));
    const finished = dom(renderMarkdown(text));
    for (const root of [finished, streamed]) {
      expect(root.querySelector("form, input, select, option, optgroup, datalist, textarea")).toBeNull();
      expect(root.querySelector("[formaction], [form], [action]")).toBeNull();
      expect(root.textContent).toContain("Конец.");
    }
  });

  test("keeps the marks the screens rely on", () => {
    const root = dom(renderMarkdown('[site](https://example.com "Пример")\n\n```js\nlet a = 1\n```'));
    const a = root.querySelector("a")!;
    expect(a.getAttribute("href")).toBe("https://example.com");
    expect(a.getAttribute("data-ext")).toBe("1");
    expect(a.getAttribute("title")).toBe("Пример");
    expect(root.querySelector("button.copy")!.getAttribute("data-copy")).toBe("1");
  });
});

describe("answers shown as written", () => {
  const CHROME = "div(div(span button) pre(code))";
  test.each([
    // CommonMark examples: character references are read once in addresses, titles and info strings.
    [
      "example 32, a link's address and title",
      '[foo](/f&ouml;&ouml; "f&ouml;&ouml;")',
      "p(a)",
      "foo",
      { a: { href: "/f%C3%B6%C3%B6", title: "föö" } },
    ],
    [
      "example 33, a reference definition",
      '[foo]\n\n[foo]: /f&ouml;&ouml; "f&ouml;&ouml;"',
      "p(a)",
      "foo",
      { a: { href: "/f%C3%B6%C3%B6", title: "föö" } },
    ],
    [
      "example 34, a code block's label",
      "``` f&ouml;&ouml;\nfoo\n```",
      CHROME,
      "fööКопироватьfoo",
      { ".code-h span": { text: "föö" } },
    ],
    ["example 35, a code span", "`f&ouml;&ouml;`", "p(code)", "f&ouml;&ouml;", {}],
    [
      "example 343, a code span before markup",
      '`<a href="`">`',
      "p(code)",
      '<a href="">`',
      { code: { text: '<a href="' } },
    ],
    [
      "example 345, a code span before an autolink",
      "`<https://foo.bar.`baz>`",
      "p(code)",
      "<https://foo.bar.baz>`",
      { code: { text: "<https://foo.bar." } },
    ],
    [
      "example 503, a reference in an address",
      "[link](foo%20b&auml;)",
      "p(a)",
      "link",
      { a: { href: "foo%20b%C3%A4" } },
    ],
    [
      "example 506, references and escapes in a title",
      '[link](/url "title \\"&quot;")',
      "p(a)",
      "link",
      { a: { title: 'title ""' } },
    ],
    // Chat answers.
    [
      "generics in code spans",
      "`Vec<String>` и `std::map<int, T>`",
      "p(code code)",
      "Vec<String> и std::map<int, T>",
      {},
    ],
    [
      "markup in code spans",
      "`<b>bold</b>` и `<table>` дальше `&amp;`",
      "p(code code code)",
      "<b>bold</b> и <table> дальше &amp;",
      {},
    ],
    [
      "&amp; in an address and a title",
      '[a](https://x.ru/?a=1&amp;b=2 "Tom &amp; Jerry")',
      "p(a)",
      "a",
      { a: { href: "https://x.ru/?a=1&b=2", title: "Tom & Jerry" } },
    ],
    [
      "references in an image",
      '![a &amp; *b* `c<`](/x.png "T &amp; J")',
      "p(img)",
      "",
      { img: { alt: "a & b c<", title: "T & J" } },
    ],
    [
      "a formula in a tilde fence",
      "~~~\nprice=$$5$$\n~~~",
      CHROME,
      "кодКопироватьprice=$$5$$",
      { code: { text: "price=$$5$$" } },
    ],
    [
      "a formula in indented code",
      "Код:\n\n    a = $$5$$ b\n    $x$",
      "p " + CHROME,
      "Код: кодКопироватьa = $$5$$ b $x$",
      {},
    ],
    ["a formula in a double-backquote span", "``a $x$ ` b`` и $y$", "p(code F)", "a $x$ ` b и ⟨F⟩", {}],
    [
      "a display formula in a list item",
      "1. Первый:\n   $$x^2$$\n2. Второй\n3. Третий",
      "ol(li(DF) li li)",
      "Первый:⟨F⟩ Второй Третий",
      {},
    ],
    [
      "a display formula on its own line in a list item",
      "- а\n\n  $$\n  y\n  $$\n- б",
      "ul(li(p DF) li(p))",
      "а ⟨F⟩ б",
      {},
    ],
    [
      "a display formula in a quote",
      "> Итак\n> $$x$$\n> и всё\n\nПосле",
      "blockquote(p DF p) p",
      "Итак ⟨F⟩и всё После",
      {},
    ],
    [
      "a display formula in a table cell",
      "| a | b |\n|---|---|\n| $$x$$ | y |",
      "table(thead(tr(th th)) tbody(tr(td(F) td)))",
      "a b ⟨F⟩ y",
      {},
    ],
    ["a display formula inside a paragraph", "До $$x$$ после", "p DF p", "До ⟨F⟩ после", {}],
    ["a display formula line after a paragraph", "Текст\n$$x$$\nдальше", "p DF p", "Текст ⟨F⟩дальше", {}],
    ["a placeholder look-alike", "KTXM0KTX и $x$ и QFM0Q", "p(F)", "KTXM0KTX и ⟨F⟩ и QFM0Q", {}],
  ] as [string, string, string, string, Record<string, Record<string, string>>][])(
    "%s",
    (_, text, shape, shown, attrs) => {
      const root = dom(renderMarkdown(text));
      expect(outline(root)).toBe(shape);
      expect(visible(root)).toBe(shown);
      for (const [selector, want] of Object.entries(attrs)) {
        const el = root.querySelector(selector)!;
        for (const [name, value] of Object.entries(want))
          expect(name === "text" ? el.textContent : el.getAttribute(name), `${selector} ${name}`).toBe(value);
      }
    },
  );
});

describe("formulas", () => {
  test("prices with dollar signs stay text", () => {
    const root = dom(renderMarkdown("Цена $5 и $10"));
    expect(root.querySelector(".katex")).toBeNull();
    expect(root.textContent!.trim()).toBe("Цена $5 и $10");
  });

  test("a display formula on its own line becomes one block without empty paragraphs", () => {
    const root = dom(renderMarkdown("$$E=mc^2$$"));
    expect(root.querySelectorAll(".katex-display")).toHaveLength(1);
    expect(root.querySelectorAll(".katex")).toHaveLength(1);
    expect(root.querySelector("p")).toBeNull();
  });

  test.each([
    ["$x^2$", 1],
    ["\\(a+b\\) и \\[c\\]", 2],
    ["$a$ и $b$", 2],
    ["a$x$", 0],
    ["$ x$", 0],
    ["$\\$5 + x$", 1],
    ["$a $b$", 1],
  ])("%s gives %i formulas", (text, count) => {
    expect(dom(renderMarkdown(text)).querySelectorAll(".katex")).toHaveLength(count);
  });

  test.each([
    ["a fenced block", "```\n$x^2$\n```"],
    ["an inline code span", "`$x^2$` и текст"],
    ["a tilde fence", "~~~\n$x^2$ и $$y$$\n~~~"],
    ["an indented block", "Текст\n\n    $x^2$ код"],
  ])("a formula inside %s is not rendered and stays as written", (_, text) => {
    const root = dom(renderMarkdown(text));
    expect(root.querySelector(".katex")).toBeNull();
    expect(root.querySelector("code")!.textContent).toContain("$x^2$");
  });

  test("the text around formulas keeps its Markdown", () => {
    const root = dom(renderMarkdown("**Итог:** $a_1 * b_2$ и *курсив*"));
    expect(root.querySelector("strong")!.textContent).toBe("Итог:");
    expect(root.querySelector("em")!.textContent).toBe("курсив");
    expect(root.querySelectorAll(".katex")).toHaveLength(1);
  });
});

describe("code blocks", () => {
  test("a python block is highlighted with a header and a copy button", () => {
    const root = dom(renderMarkdown("```python\ndef f(x):\n    return x + 1\n```"));
    const block = root.querySelector("div.code")!;
    expect(block.querySelector(".code-h span")!.textContent).toBe("python");
    expect(block.querySelector("button.copy")!.textContent).toBe("Копировать");
    const code = block.querySelector("pre > code.hljs")!;
    expect(code.querySelector(".hljs-keyword")!.textContent).toBe("def");
    expect(code.textContent).toBe("def f(x):\n    return x + 1");
  });

  test("a block without a language is detected in chat mode and only escaped in file mode", async () => {
    const text = '```\n<div class="a">\n  <span>hi</span>\n</div>\n```';
    const root = onPage(renderMarkdown(text));
    expect(root.querySelector(".code-h span")!.textContent).toBe("код");
    await vi.waitFor(() => expect(root.querySelector("code.hljs span")).not.toBeNull(), DETECTION);
    root.remove();
    const file = dom(renderMarkdown(text, [], true)).querySelector("code.hljs")!;
    expect(file.querySelector("span")).toBeNull();
    expect(file.hasAttribute("data-hl")).toBe(false);
    expect(file.textContent).toContain('<div class="a">');
  }, 120_000);

  const pythonLines = (n: number) =>
    Array.from({ length: n }, (_, i) => `def f${i}(x):\n    return [v * ${i} for v in x if v]  # шаг`).join(
      "\n",
    );
  test.each([
    ["markup", '<img src=x onerror=alert(1)><script>alert(1)</script>\n<div class="a"><b>x</b></div>'],
    ["python", pythonLines(20)],
    [
      "SQL",
      "SELECT name, count(*) FROM users u JOIN orders o ON o.user_id = u.id\nGROUP BY name HAVING count(*) > 2;",
    ],
    ["plain prose", "Просто текст без кода, и всё."],
    // Longer than the 20,000 characters detection reads: the language is the one highlight.js finds
    // for the 20 lines above, and the whole block is highlighted in it.
    ["a block longer than what detection reads", pythonLines(400), "python"],
  ] as [string, string, string?][])(
    "detection of %s shows the block escaped at once, then as highlight.js detects it",
    async (_, code, detectAs) => {
      if (detectAs) expect(code.length).toBeGreaterThan(20_000);
      const html = renderMarkdown("```\n" + code + "\n```");
      const root = onPage(html);
      const el = root.querySelector("code.hljs")!;
      expect(el.textContent).toBe(code);
      expect(el.querySelector("*")).toBeNull();
      await vi.waitFor(() => expect(el.hasAttribute("data-hl")).toBe(false), DETECTION);
      const language = detectAs ?? hljs.highlightAuto(code).language;
      const expected = language ? hljs.highlight(code, { language, ignoreIllegals: true }).value : null;
      expect(el.textContent).toBe(code);
      const want = document.createElement("code");
      want.innerHTML = expected ?? "";
      if (expected) expect(el.innerHTML).toBe(want.innerHTML);
      else expect(el.querySelector("*")).toBeNull();
      expect(el.querySelector("script, img, [onerror]")).toBeNull();
      // A later render of the same block takes the result at once.
      const again = dom(renderMarkdown("```\n" + code + "\n```")).querySelector("code.hljs")!;
      expect(again.hasAttribute("data-hl")).toBe(false);
      expect(again.innerHTML).toBe(el.innerHTML);
      // HTML kept from before the detection ended is filled when it is shown again.
      const kept = onPage(html).querySelector("code.hljs")!;
      await vi.waitFor(() => expect(kept.hasAttribute("data-hl")).toBe(false), DETECTION);
      expect(kept.innerHTML).toBe(el.innerHTML);
      root.remove();
      kept.closest(".md")!.remove();
    },
    120_000,
  );

  test("streaming code is only escaped", () => {
    const code = dom(renderMarkdown("```python\ndef f(): <b>\n```", [], false, true)).querySelector("code")!;
    expect(code.querySelector("span")).toBeNull();
    expect(code.textContent).toBe("def f(): <b>");
  });

  test("the chat label is the named file and the hook may take a block over", () => {
    const text = "```html file=index.html\n<p>x</p>\n```\n\n```js\n1\n```";
    const hook = vi.fn((lang: string, rest: string) =>
      lang === "html" ? `<div data-art="7">${rest}</div>` : "",
    );
    const root = dom(renderMarkdown(text, [], false, false, hook));
    expect(hook).toHaveBeenCalledWith("html", "file=index.html", "<p>x</p>");
    expect(root.querySelector("[data-art]")!.getAttribute("data-art")).toBe("7");
    expect(root.querySelector(".code-h span")!.textContent).toBe("js");
    expect(dom(renderMarkdown(text)).querySelector(".code-h span")!.textContent).toBe("index.html");
  });

  test("a hook that renders Markdown itself leaves the outer render intact", () => {
    const text = "$a$\n\n```card\n**inner** $b$\n```\n\n```js\nlet $c$ = 1\n```";
    const hook = (lang: string, _rest: string, code: string) =>
      lang === "card" ? `<div data-art="1">${renderMarkdown(code)}</div>` : "";
    const root = dom(renderMarkdown(text, [], false, false, hook));
    expect(root.querySelector("[data-art] strong")!.textContent).toBe("inner");
    expect(root.querySelectorAll(".katex")).toHaveLength(2);
    expect(root.querySelector(".code code")!.textContent).toBe("let $c$ = 1");
  });

  test.each([
    [21, "21 строка"],
    [3, "3 строки"],
    [12, "12 строк"],
    [5, "5 строк"],
  ])("in file mode a named block of %i lines is a file card with %s", (lines, caption) => {
    const body = Array.from({ length: lines }, (_, i) => `line(${i});`).join("\n");
    const card = dom(renderMarkdown("```js path=./src/app.js\n" + body + "\n```", [], true)).querySelector(
      "button.file-card",
    )!;
    expect(card.getAttribute("data-open")).toBe("src/app.js");
    expect(card.querySelector(".fc-ic")!.textContent).toBe("</>");
    expect(card.querySelector(".fc-t b")!.textContent).toBe("src/app.js");
    expect(card.querySelector(".fc-t small")!.textContent).toBe(caption);
    expect(card.querySelector(".fc-go")!.textContent).toBe("Открыть");
  });

  test("file mode reads filename= and does not typeset formulas", () => {
    const root = dom(renderMarkdown('$x$\n\n```py filename="a.py"\nx\n```', [], true));
    expect(root.querySelector(".katex")).toBeNull();
    expect(root.querySelector(".file-card")!.getAttribute("data-open")).toBe("a.py");
  });
});

describe("citations", () => {
  const sources = [
    { url: "https://a.ru/1", title: "A" },
    { url: "https://b.ru/x y", title: "B" },
  ];

  test("marks that name a source become links, others stay text", () => {
    const root = dom(renderMarkdown("Факт [1], ещё [2], и [3]. Своя [1](https://own.ru)", sources));
    const links = [...root.querySelectorAll("a")].map((a) => [a.textContent, a.getAttribute("href")]);
    expect(links).toEqual([
      ["[1]", "https://a.ru/1"],
      ["[2]", "https://b.ru/x%20y"],
      ["1", "https://own.ru"],
    ]);
    expect(root.textContent).toContain("и [3].");
  });

  test("marks inside code stay as written", () => {
    const root = dom(renderMarkdown("```python\nx = a[1]\n```\n`b[2]`", sources));
    expect(root.querySelectorAll("a")).toHaveLength(0);
    expect(root.textContent).toContain("x = a[1]");
    expect(root.textContent).toContain("b[2]");
  });
});

test("rendering never throws for odd input", () => {
  for (const text of ["", "```", "$$", "[", "\\[", "<", "KTXM9KTX", "$$\n$x$", "`".repeat(5000)]) {
    expect(typeof renderMarkdown(text, [{ url: "" }])).toBe("string");
  }
});

test("before the formula library loads the TeX shows, and the screen is told when it is ready", async () => {
  vi.resetModules();
  const fresh = await import("./markdown");
  const { renderHook, waitFor } = await import("@testing-library/react");
  const hook = renderHook(() => fresh.useMathReady());
  expect(hook.result.current).toBe(false);
  const first = dom(fresh.renderMarkdown("Площадь $S=a^2$"));
  expect(first.querySelector(".katex")).toBeNull();
  expect(first.textContent).toContain("$S=a^2$");
  await waitFor(() => expect(hook.result.current).toBe(true));
  expect(dom(fresh.renderMarkdown("Площадь $S=a^2$")).querySelector(".katex")).not.toBeNull();
  hook.unmount();
});
