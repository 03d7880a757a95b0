import {
  applySiteEdits,
  buildPreviewDocument,
  inlineSiteAssets,
  isSafeSiteUrl,
  numberElements,
  resolveSitePath,
  type SiteEdit,
} from "./preview";
import { isOpenableUrl, readPreviewMessage } from "./messages";
import { frameLayout } from "./stage";
import { editNote, photoPath, pictureRatio } from "./useSiteEditing";

const files = (entries: Record<string, string>) =>
  new Map(Object.entries(entries).map(([path, content]) => [path, { content }]));

describe("inlining and the preview document", () => {
  test.each([
    ["index.html", "./css/a.css", "css/a.css"],
    ["blog/post.html", "../css/a.css", "css/a.css"],
    ["blog/post.html", "./img/./x.png", "blog/img/x.png"],
    ["a/b/c.html", "../../x.js", "x.js"],
  ])("resolveSitePath(%j, %j) is %j", (page, ref, path) => expect(resolveSitePath(page, ref)).toBe(path));

  test("own style sheets and scripts are inlined; outside and unknown references stay", () => {
    const site = files({
      "blog/post.html": "",
      "css/site.css": "h1{color:red} /* </style><script>x()</script> */",
      "blog/app.js": 'document.write("</script>")',
    });
    const html =
      '<LINK rel="stylesheet" HREF="../css/site.css">' +
      "<link rel='stylesheet' href='https://cdn.example/x.css'>" +
      '<link rel="stylesheet" href="missing.css">' +
      '<script type="module" src="app.js" defer></script>' +
      '<script src="//cdn.example/lib.js"></script>';
    const out = inlineSiteAssets(html, site, "blog/post.html");
    expect(out).toContain("<style>\nh1{color:red} /* <\\/style><script>x()</script> */\n</style>");
    expect(out).toContain('<script type="module" defer>\ndocument.write("<\\/script>")\n</script>');
    expect(out).toContain("https://cdn.example/x.css");
    expect(out).toContain('href="missing.css"');
    expect(out).toContain('src="//cdn.example/lib.js"');
  });

  test("picture names point at their addresses; scripts go before the last </body>", () => {
    const site = files({
      "index.html":
        '<body><img src="./cafe.jpg"><div style="background:url(cafe.jpg)"></div><p>cafe.jpg</p></BODY>',
    });
    const doc = buildPreviewDocument(
      site,
      "index.html",
      [
        { name: "cafe.jpg", type: "image/jpeg", url: "/api/media/u1/cafe.jpg" },
        { name: "notes.txt", type: "text/plain", url: "/api/media/u1/notes.txt" },
      ],
      { scroll: 240, origin: "https://app.localhost:8443" },
    );
    expect(doc).toContain('<img src="https://app.localhost:8443/api/media/u1/cafe.jpg">');
    expect(doc).toContain("url(https://app.localhost:8443/api/media/u1/cafe.jpg)");
    expect(doc).toContain("<p>cafe.jpg</p>");
    expect(doc.indexOf("__qeltPreview")).toBeLessThan(doc.indexOf("</BODY>"));
    expect(doc).toContain(")(240);");
    expect(doc).not.toContain('setAttribute("data-ve-on"');
    expect(buildPreviewDocument(files({}), "index.html", [])).toMatch(/^<script>/);
  });

  test("edit mode numbers the elements below body and adds the editor", () => {
    const doc = buildPreviewDocument(
      files({ "index.html": "<h1>A</h1><p>b <b>c</b></p>" }),
      "index.html",
      [],
      {
        edit: true,
      },
    );
    expect(doc).toContain('<h1 data-ve="0">A</h1><p data-ve="1">b <b data-ve="2">c</b></p>');
    expect(doc).toContain('document.body.setAttribute("data-ve-on","")');
  });
});

describe("numberElements and applySiteEdits", () => {
  const page = `<!doctype html>
<html><head><title>Кофейня</title></head><body>
<h1>Старое</h1><img src="hero.jpg" srcset="hero@2x.jpg 2x" data-gen="зал"><p>Текст <a href="about">О нас</a></p>
<img src="logo.png"></body></html>`;

  test("numbers follow document order and the doctype is kept only when the source has one", () => {
    const numberedPage = numberElements(page);
    expect(numberedPage.startsWith("<!DOCTYPE html>\n<html>")).toBe(true);
    expect(numberedPage).toContain('<h1 data-ve="0">');
    expect(numberedPage).toContain('<a href="about" data-ve="3">');
    expect(numberElements("<p>x</p>")).toBe('<html><head></head><body><p data-ve="0">x</p></body></html>');
  });

  test("text, source, drawn picture, link and removal land on the right elements", () => {
    const edits = new Map<number, SiteEdit>([
      [4, { remove: true }],
      [0, { text: "Новое <em>имя</em>" }],
      [1, { src: "img/foto-1.webp", gen: { prompt: "п".repeat(1200), ratio: "4:3", w: 400.4, h: 299.6 } }],
      [3, { href: "tel:+79990000000" }],
    ]);
    const out = applySiteEdits(page, edits);
    expect(out.startsWith("<!DOCTYPE html>\n")).toBe(true);
    expect(out).toContain("<h1>Новое <em>имя</em></h1>");
    expect(out).toContain(
      `<img src="img/foto-1.webp" data-gen-done="${"п".repeat(1000)}" data-ratio="4:3" width="400" height="300">`,
    );
    expect(out).toContain('<a href="tel:+79990000000">О нас</a>');
    expect(out).not.toContain("logo.png");
    expect(out).not.toContain("data-ve");
    expect(applySiteEdits("<p>a</p>", new Map([[0, { text: "b" }]]))).not.toMatch(/doctype/i);
  });

  test("removing an element before an edited one keeps the numbers of the later ones", () => {
    const edits = new Map<number, SiteEdit>([
      [0, { remove: true }],
      [2, { text: "Новый" }],
    ]);
    expect(applySiteEdits("<div><p>a</p></div><p>b</p>", edits)).toBe(
      "<html><head></head><body><p>Новый</p></body></html>",
    );
  });

  test("an edited text keeps only inline markup and safe addresses", () => {
    const html = [
      "<img src=x onerror=alert(1)>",
      '<a href="java&#9;script:alert(1)">a</a>',
      '<a href=" JAVASCRIPT:alert(1)">b</a>',
      '<button formaction="javascript:alert(1)">c</button>',
      '<span onclick="x()" data-ve="3" contenteditable="true" spellcheck="true" data-biz="phone">d</span>',
      "<script>alert(1)</script><style>p{}</style>",
      '<a href="about.html">ok</a><a href="mailto:a@b.ru">m</a>',
    ].join("");
    const out = applySiteEdits("<p>x</p>", new Map([[0, { text: html }]]));
    expect(out).toBe(
      '<html><head></head><body><p><a>a</a><a>b</a>c<span data-biz="phone">d</span>' +
        '<a href="about.html">ok</a><a href="mailto:a@b.ru">m</a></p></body></html>',
    );
  });

  test.each([
    ["https://x.ru", true],
    ["about.html", true],
    ["#top", true],
    ["//cdn.example/x", true],
    ["TEL:+7", true],
    ["java\tscript:alert(1)", false],
    [" \u0001javascript:alert(1)", false],
    ["data:text/html,x", false],
    ["vbscript:x", false],
  ])("isSafeSiteUrl(%j) is %s", (url, ok) => expect(isSafeSiteUrl(url)).toBe(ok));

  test("unsafe addresses of the edit map are not written", () => {
    const out = applySiteEdits(
      '<a href="a.html">a</a><img src="b.png">',
      new Map<number, SiteEdit>([
        [0, { href: "javascript:alert(1)" }],
        [1, { src: "JaVa\nscript:alert(1)" }],
      ]),
    );
    expect(out).toContain('<a href="a.html">a</a><img src="b.png">');
  });
});

describe("messages and sizes", () => {
  test.each([
    [{ qeltPage: "about.html" }, { type: "page", path: "about.html" }],
    [{ qeltOpen: "https://x.ru" }, { type: "open", url: "https://x.ru" }],
    [{ qeltLead: 1 }, { type: "lead" }],
    [{ qeltScroll: 120.5 }, { type: "scroll", y: 120.5 }],
    [
      { ve: "sel", kind: null },
      { type: "select", selection: null },
    ],
    [
      { ve: "sel", kind: "text", i: 3, tag: "A", link: 3, href: "about" },
      { type: "select", selection: { kind: "text", i: 3, tag: "A", link: 3, href: "about" } },
    ],
    [
      { ve: "text", i: 2, html: "x" },
      { type: "text", i: 2, html: "x" },
    ],
    [{ ve: "text", i: -1, html: "x" }, null],
    [{ ve: "sel", kind: "img", i: 1, src: "a" }, null],
    [{ ve: "sel", kind: "text", i: 1, tag: "P", link: "2", href: null }, null],
    [{ qeltLead: true }, null],
    ["qeltPage", null],
  ])("readPreviewMessage(%j)", (data, message) => expect(readPreviewMessage(data)).toEqual(message));

  test.each([
    ["https://x.ru/a", true],
    ["mailto:a@b.ru", true],
    ["tel:+7", true],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    ["https://x.ru/\u0000", false],
  ])("isOpenableUrl(%j) is %s", (url, ok) => expect(isOpenableUrl(url)).toBe(ok));

  test.each([
    ["desk", 1280, "fit", 1200, 800, { screenWidth: 1200, zoom: 1, frameHeight: 800, padding: 14 }],
    ["desk", 1280, "fit", 200, 800, { screenWidth: 320, zoom: 0.625, frameHeight: 1280 }],
    ["tab", 1280, "fit", 410, 700, { screenWidth: 820, zoom: 0.5, frameHeight: 1400, boxWidth: 410 }],
    ["phone", 1280, "fit", 1000, 1000, { screenWidth: 390, zoom: 1, frameHeight: 844, padding: 18 }],
    ["phone", 1280, 0.5, 1000, 300, { zoom: 0.5, frameHeight: 560, boxHeight: 280 }],
    ["custom", 1600, 0.25, 1000, 0, { screenWidth: 1600, frameHeight: 2800 }],
    ["custom", 1600, "fit", 0, 0, { zoom: 1, frameHeight: 700 }],
    ["desk", 1280, 0.25, 1000, 50, { frameHeight: 300 }],
  ] as const)("%s %s zoom %s on %sx%s", (mode, custom, zoom, w, h, expected) => {
    expect(frameLayout(mode, custom, zoom, { width: w, height: h })).toMatchObject(expected);
  });
});

describe("edit records", () => {
  test.each([
    [{ ratio: "", w: 1200, h: 900 }, "4:3"],
    [{ ratio: "9:16", w: 1200, h: 900 }, "9:16"],
    [{ ratio: "2:1", w: 1000, h: 1000 }, "1:1"],
    [{ ratio: "", w: 1920, h: 1000 }, "16:9"],
    [{ ratio: "", w: 300, h: 420 }, "3:4"],
    [{ ratio: "", w: 0, h: 0 }, "16:9"],
  ])("pictureRatio(%j) is %s", (sel, ratio) => expect(pictureRatio(sel)).toBe(ratio));

  test("photo paths and edit notes", () => {
    expect(photoPath("Фото.JPEG", 1_700_000_000_000)).toBe(
      "img/foto-" + (1_700_000_000_000).toString(36) + ".jpeg",
    );
    expect(photoPath("снимок.", 35)).toBe("img/foto-z.jpg");
    expect(photoPath("a.we-bp", 1)).toBe("img/foto-1.webp");
    expect(editNote("index.html", 2)).toBe("Правка вручную: главная, изменений 2");
    expect(editNote("blog/post.html", 1)).toBe("Правка вручную: blog/post.html, изменений 1");
  });
});
