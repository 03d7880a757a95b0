import { describe, expect, it } from "vitest";
import type { ChatSummary } from "../../core/types";
import { firstBracket, homeSubtitle, joinSites, meterFill, sitesWord, STARTERS } from "./home";
import { hostNote } from "../publish/HostCard";
import { deleteQuestion, normalizeName } from "../publish/publish";
import { readSite, siteState, type Site, type SiteHost } from "../siteMeta";

const host = (kind: SiteHost["kind"], status: SiteHost["status"]): SiteHost => ({
  kind,
  status,
  host: kind === "free" ? "a.site.localhost" : "a.ru",
  url: "https://x",
});
const site = (over: Partial<Site> = {}): Site => ({
  ...readSite({ id: "s1", name: "a", status: "live", url: "https://a", hosts: [] })!,
  ...over,
});
const chat = (id: string, kind = "site"): ChatSummary => ({
  id,
  title: "T" + id,
  kind,
  model_id: "",
  pinned: 0,
  updated_at: 1,
  private: 0,
});

describe("sites home", () => {
  it.each([
    [1, "сайт"],
    [21, "сайт"],
    [11, "сайтов"],
    [12, "сайтов"],
    [3, "сайта"],
    [22, "сайта"],
    [114, "сайтов"],
    [5, "сайтов"],
  ])("%i is counted with %s", (n, word) => expect(sitesWord(n)).toBe(word));

  it("joins site chats with their records and counts the live ones", () => {
    const rows = joinSites(
      [chat("1"), chat("2", "chat"), chat("3")],
      [
        { id: "s1", chatId: "3", name: "x", status: "live", url: "", hosts: [host("free", "live")] },
        { id: "s2", chatId: "9", name: "y", status: "live", url: "", hosts: [] },
      ],
    );
    expect(rows.map((r) => [r.chatId, r.site?.id ?? null])).toEqual([
      ["1", null],
      ["3", "s1"],
    ]);
    expect(homeSubtitle(rows)).toBe("2 сайта · опубликовано 1");
    expect(homeSubtitle([])).toBe("сайт для бизнеса - словами, за минуту");
  });

  it("selects the first bracketed part of a starter", () => {
    const cafe = STARTERS.find((s) => s.title === "Кафе и меню")!.prompt;
    const [a, b] = firstBracket(cafe)!;
    expect(cafe.slice(a, b)).toBe("[название]");
    expect(firstBracket("без скобок [")).toBeNull();
  });

  it.each([
    [50, 100, 50],
    [300, 100, 100],
    [5, 0, 100],
  ])("meter %i of %i fills %i %%", (used, quota, fill) => expect(meterFill(used, quota)).toBe(fill));
});

describe("site state", () => {
  it.each<[Site | null, string]>([
    [null, "Черновик"],
    [site({ status: "off", hosts: [host("free", "error")] }), "Снят с публикации"],
    [site({ hosts: [host("free", "error")] }), "Ошибка"],
    [site({ hosts: [host("free", "cert"), host("own", "live")] }), "Выпускаем сертификат"],
    [site({ hosts: [host("free", "live"), host("own", "dns")] }), "Опубликован"],
    [site({ hosts: [] }), "Опубликован"],
  ])("%#: %s", (s, text) => expect(siteState(s).text).toBe(text));
});

describe("publishing", () => {
  it.each([
    ["My Site!", "mysite"],
    ["a-b_c.d 9", "a-bcd9"],
    ["Привет", ""],
    ["x".repeat(50), "x".repeat(40)],
  ])("%s becomes %s", (typed, name) => expect(normalizeName(typed)).toBe(name));

  it("mentions a registered bought domain only when there is one", () => {
    expect(deleteQuestion(site({ order: { status: "registered", domain: "a.ru" } }))).toMatch(
      / Купленный домен останется вашим\.$/,
    );
    expect(deleteQuestion(site({ order: { status: "paid", domain: "a.ru" } }))).not.toMatch(/Купленный/);
  });

  it("leaves the http note out of a mock certificate note, and notes a bought domain's DNS wait", () => {
    expect(hostNote(host("free", "cert"), false)).toMatch(/ Пока сайт уже открывается по http:\/\/\.$/);
    expect(hostNote(host("free", "cert"), true)).not.toMatch(/http:/);
    expect(hostNote(host("bought", "dns"), false)).toMatch(/^Домен зарегистрирован/);
    expect(hostNote({ ...host("own", "error"), error: "Нет записи" }, false)).toBe("Нет записи");
  });
});
