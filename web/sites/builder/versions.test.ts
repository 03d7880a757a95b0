import { filesAsOf, restoreList, siteVersions, versionTime, type VersionMessage } from "./versions";

const f = (path: string, body: string) => "```x " + path + "\n" + body + "\n```";
let seq = 0;
const msg = (role: "user" | "assistant", content: string, status = "done"): VersionMessage => ({
  id: `m${++seq}`,
  role,
  content,
  status,
  created_at: Date.UTC(2026, 2, 5, 10, seq),
});

const chat = [
  msg("user", "Сделай сайт кофейни"),
  msg("assistant", "Расскажите подробнее"),
  msg("user", "Кофейня «Зерно», меню и контакты"),
  msg(
    "assistant",
    [f("index.html", "<h1>Зерно</h1>"), f("style.css", "a{}"), f("index.html", "<h1>Зерно!</h1>")].join("\n"),
  ),
  msg("user", "✎ Правка вручную: главная, изменений 2"),
  msg("assistant", f("index.html", "<h1>Зерно и кофе</h1>")),
  msg("user", "Добавь страницу меню"),
  msg("assistant", f("menu.html", "<ul></ul>")),
  msg("user", "Сломайся"),
  msg("assistant", f("index.html", "broken"), "error"),
  msg("user", "✎ Возврат к версии от 5 мар., 10:04"),
  msg("assistant", f("index.html", "<h1>Зерно!</h1>")),
];

describe("siteVersions", () => {
  test("one version per finished answer with files, labelled by its question", () => {
    expect(siteVersions(chat).map((v) => [v.idx, v.files, v.label, v.manual])).toEqual([
      [3, ["index.html", "style.css"], "Кофейня «Зерно», меню и контакты", false],
      [5, ["index.html"], "главная, изменений 2", true],
      [7, ["menu.html"], "Добавь страницу меню", false],
      [11, ["index.html"], "Возврат к версии от 5 мар., 10:04", true],
    ]);
  });

  test("labels fall back to the first version and are cut to 90 characters", () => {
    const [first] = siteVersions([msg("assistant", f("a.html", "x"))]);
    expect(first.label).toBe("Первая версия");
    const [manual] = siteVersions([msg("user", "✎ Правка вручную:   "), msg("assistant", f("a.html", "x"))]);
    expect(manual).toMatchObject({ label: "Первая версия", manual: true });
    const [long] = siteVersions([msg("user", "я".repeat(120)), msg("assistant", f("a.html", "x"))]);
    expect(long.label).toBe("я".repeat(90));
  });
});

describe("restoring", () => {
  test("sends the files that differ from the latest ones and leaves newer pages alone", () => {
    expect(restoreList(chat, 3)).toEqual([]); // the last restore brought exactly this back
    expect(restoreList(chat, 5)).toEqual([{ path: "index.html", content: "<h1>Зерно и кофе</h1>" }]);
    expect([...filesAsOf(chat, 5).keys()]).toEqual(["index.html", "style.css"]);
  });

  test("version times read day, short month, hours and minutes", () => {
    expect(versionTime(new Date(2026, 2, 5, 9, 7).getTime())).toMatch(/^5 мар\.?,? 09:07$/);
  });
});
