// The series tab against the stand-in: the creation form's limits and the options it posts, the
// series page's episode buttons, synopsis edits, characters, "more" and deletion.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { signedInSuite } from "../../core/testing/signedIn";
import { forgetHeroes } from "../heroes/heroes";
import { ManualClock, sleep } from "../../core/service/clock";
import {
  episodeStatusText,
  exampleChip,
  IDEA_EXAMPLES,
  SeriesView,
  seriesCountLine,
  seriesPath,
  type Episode,
} from "./SeriesView";

const ep = (n: number, over: Partial<Episode> = {}): Episode => ({
  n,
  title: "Т" + n,
  synopsis: "С" + n,
  ...over,
});

describe("series texts", () => {
  test.each([
    [{ status: "draft" }, "сценарий готов"],
    [{ status: "queued" }, "в очереди"],
    [{ status: "running", progress: 41.6 }, "снимается 42%"],
    [{ status: "cancelling" }, "отменяется"],
    [{ status: "done" }, "готово"],
    [{ status: "error" }, "не получилось"],
    [{ status: "paused" }, "paused"],
    [{ status: null }, ""],
  ])("%o reads %s", (e, text) => {
    expect(episodeStatusText(e)).toBe(text);
  });

  test.each([
    [[ep(1, { status: "done" }), ep(2, { status: "done" }), ep(3), ep(4), ep(5)], [], "5 серий · снято 2"],
    [[ep(1)], [{ id: "h1", name: "Аня" }], "1 серия · снято 0 · Аня"],
    [
      [ep(1), ep(2), ep(3)],
      [
        { id: "h1", name: "Аня" },
        { id: "h2", name: "Боря" },
      ],
      "3 серии · снято 0 · Аня, Боря",
    ],
  ])("card line %#", (episodes, heroes, line) => {
    expect(seriesCountLine({ episodes, heroes })).toBe(line);
  });

  test.each([
    ["ser12", "/api/tools/series/ser12"],
    ["../director", null],
    ["a?b", null],
    [7, null],
  ])("id %s gives %s", (id, path) => {
    expect(seriesPath(id)).toBe(path);
  });

  test("an example chip shows its first 42 characters", () => {
    expect(exampleChip(IDEA_EXAMPLES[0])).toBe(IDEA_EXAMPLES[0].slice(0, 42) + "…");
  });
});

const t = signedInSuite();
beforeEach(() => forgetHeroes());
afterEach(() => vi.restoreAllMocks());

const logged = async (method: string, prefix: string) =>
  (await t.s.log()).filter((r) => r.method === method && r.path.startsWith(prefix));
const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;

async function saveHero(name: string) {
  const reply = await t.s.transport("/api/tools/director/heroes", {
    method: "POST",
    headers: { "Content-Type": "application/json", Authorization: "Bearer " + t.token },
    body: JSON.stringify({ name, refs: ["/api/media/studio/picture.png"], note: "" }),
  });
  return ((await reply.json()) as { hero: { id: string } }).hero.id;
}

describe("series tab", () => {
  test("a poll reply asked for before «Снять серию» came back does not take the new episode away", async () => {
    const call = async (method: string, path: string, body?: unknown) =>
      (await (
        await t.s.transport(path, {
          method,
          headers: { "Content-Type": "application/json", Authorization: "Bearer " + t.token },
          body: body === undefined ? undefined : JSON.stringify(body),
        })
      ).json()) as {
        series: { id: string; title: string };
        job: { id: string; script: unknown; opts: unknown };
      };
    const { series } = await call("POST", "/api/tools/series", {
      idea: "Два соседа по офису соревнуются",
      episodes: 5,
    });
    // Episode 1 is being shot, so the editor polls the series.
    const { job } = await call("POST", "/api/tools/series/" + series.id, { action: "episode", n: 1 });
    const draft = (await call("GET", "/api/tools/director/" + job.id)).job;
    await call("POST", "/api/tools/director/" + job.id, {
      action: "start",
      script: draft.script,
      opts: draft.opts,
    });
    // The poll's reply is made at once and sent slowly: it is the series before episode 2 was shot.
    await t.s.script({
      method: "GET",
      path: "/api/tools/series/" + series.id,
      chunkBytes: 64,
      chunkDelayMs: 25,
    });
    await t.s.control("DELETE", "/__standin/log");

    const onOpenJob = vi.fn();
    const clock = new ManualClock();
    render(<SeriesView onOpenJob={onOpenJob} clock={clock} />);
    fireEvent.click(await screen.findByRole("button", { name: new RegExp(series.title) }));
    const episodes = await screen.findByRole("list", { name: "Серии" });
    await waitFor(() => expect(clock.pending).toBe(1));
    act(() => clock.advance(8000));
    await waitFor(async () => expect(await logged("GET", "/api/tools/series/" + series.id)).toHaveLength(1));
    // The poll is out; episode 2 is shot meanwhile and its reply comes first.
    fireEvent.click(within(episodes).getAllByRole("button", { name: "Снять серию" })[0]);
    await waitFor(() => expect(onOpenJob).toHaveBeenCalledTimes(1));
    await waitFor(async () =>
      expect((await logged("GET", "/api/tools/series/" + series.id))[0].status).toBe(200),
    );
    await sleep(100);
    expect(within(episodes).getAllByRole("button", { name: "Снять серию" })).toHaveLength(3);
    expect(
      within(episodes).getAllByRole("button", { name: "Открыть сценарий" }).length,
    ).toBeGreaterThanOrEqual(1);
  });

  test("the form needs 15 characters, posts its options and opens the new series", async () => {
    const anya = await saveHero("Аня");
    const onOpenJob = vi.fn();
    render(<SeriesView onOpenJob={onOpenJob} />);
    const idea = await screen.findByRole("textbox", { name: "О чём сериал" });
    expect(screen.queryByRole("button", { name: "Отмена" })).toBeNull();
    fireEvent.change(idea, { target: { value: "  Кот-детектив и " } });
    expect(button("Придумать сериал").disabled).toBe(true);
    fireEvent.change(idea, { target: { value: "  Кот-детектив из " } });
    expect(button("Придумать сериал").disabled).toBe(false);

    fireEvent.click(await screen.findByRole("button", { name: "Аня" }));
    fireEvent.click(
      within(screen.getByRole("radiogroup", { name: "Серий в плане" })).getByRole("radio", { name: "8" }),
    );
    fireEvent.click(
      within(screen.getByRole("radiogroup", { name: "Длина серии" })).getByRole("radio", { name: "60 с" }),
    );
    fireEvent.click(
      within(screen.getByRole("radiogroup", { name: "Стиль" })).getByRole("radio", { name: "Аниме" }),
    );
    fireEvent.click(button("Придумать сериал"));

    await screen.findByRole("button", { name: "Все сериалы" });
    const [post] = await logged("POST", "/api/tools/series");
    expect(post.json).toEqual({
      idea: "Кот-детектив из",
      heroes: [anya],
      episodes: 8,
      duration: 60,
      style: "Аниме",
      format: "9:16",
    });
    expect(screen.getAllByRole("listitem").filter((li) => li.classList.contains("sr-episode"))).toHaveLength(
      8,
    );
    expect(screen.getByText("60 с серия")).toBeTruthy();
    expect(screen.getByText("Аня", { selector: ".sr-member span" })).toBeTruthy();
  });

  test("a card's line; the episode buttons; an unchanged synopsis sends nothing", async () => {
    const created = await t.s.transport("/api/tools/series", {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: "Bearer " + t.token },
      body: JSON.stringify({ idea: "Два соседа по офису соревнуются", episodes: 5 }),
    });
    const { series } = (await created.json()) as { series: { id: string; title: string } };
    await t.s.control("DELETE", "/__standin/log");
    const onOpenJob = vi.fn();
    render(<SeriesView onOpenJob={onOpenJob} />);
    const card = await screen.findByRole("button", { name: new RegExp(series.title) });
    expect(card.textContent).toContain("5 серий · снято 0");
    fireEvent.click(card);

    const episodes = await screen.findByRole("list", { name: "Серии" });
    const shoot = within(episodes).getAllByRole("button", { name: "Снять серию" });
    expect(shoot.map((b) => b.className)).toEqual(["primary", "", "", "", ""]);

    // The synopsis of an episode without a film: clicked, left unchanged, then blanked: no PATCH.
    const synopsis = within(episodes).getAllByTitle("Нажмите, чтобы изменить")[1];
    const old = synopsis.textContent!;
    fireEvent.click(synopsis);
    const area = screen.getByRole("textbox", { name: "Сюжет серии 2" });
    fireEvent.change(area, { target: { value: "  " + old + " " } });
    fireEvent.blur(area);
    fireEvent.click(within(episodes).getAllByTitle("Нажмите, чтобы изменить")[1]);
    fireEvent.change(screen.getByRole("textbox", { name: "Сюжет серии 2" }), { target: { value: "   " } });
    fireEvent.blur(screen.getByRole("textbox", { name: "Сюжет серии 2" }));
    fireEvent.click(within(episodes).getAllByTitle("Нажмите, чтобы изменить")[1]);
    fireEvent.change(screen.getByRole("textbox", { name: "Сюжет серии 2" }), { target: { value: "Другое" } });
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Сюжет серии 2" }), { key: "Escape" });
    expect(screen.queryByRole("textbox", { name: "Сюжет серии 2" })).toBeNull();
    expect(await logged("PATCH", "/api/tools/series/")).toEqual([]);

    fireEvent.click(within(episodes).getAllByTitle("Нажмите, чтобы изменить")[1]);
    fireEvent.change(screen.getByRole("textbox", { name: "Сюжет серии 2" }), {
      target: { value: " Новый сюжет " },
    });
    fireEvent.blur(screen.getByRole("textbox", { name: "Сюжет серии 2" }));
    await screen.findByText("Новый сюжет");
    const [patch] = await logged("PATCH", "/api/tools/series/");
    expect(patch.json).toEqual({ episodes: [{ n: 2, synopsis: "Новый сюжет" }] });

    fireEvent.click(within(episodes).getAllByRole("button", { name: "Снять серию" })[0]);
    await waitFor(() => expect(onOpenJob).toHaveBeenCalledTimes(1));
    const [post] = (await logged("POST", "/api/tools/series/")).filter((r) => r.json?.action === "episode");
    expect(post.json).toEqual({ action: "episode", n: 1 });
    const jobId = onOpenJob.mock.calls[0][0] as string;
    await screen.findByRole("button", { name: "Открыть сценарий" });
    expect(button("Открыть сценарий").className).toBe("primary");
    fireEvent.click(button("Открыть сценарий"));
    expect(onOpenJob).toHaveBeenLastCalledWith(jobId);
    expect(within(episodes).getAllByRole("button", { name: "Снять серию" })[0].className).toBe("");
  });

  test("characters are added and removed by PATCH; an extra opens a new character seeded with it", async () => {
    const anya = await saveHero("Аня");
    const created = await t.s.transport("/api/tools/series", {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: "Bearer " + t.token },
      body: JSON.stringify({ idea: "Кот-детектив расследует пропажи", heroes: [anya] }),
    });
    const { series } = (await created.json()) as { series: { title: string } };
    const seeds: unknown[] = [];
    const onCmd = (e: Event) => seeds.push((e as CustomEvent).detail);
    window.addEventListener("qelt:cmd", onCmd);
    try {
      render(<SeriesView onOpenJob={() => {}} />);
      fireEvent.click(await screen.findByRole("button", { name: new RegExp(series.title) }));
      fireEvent.click(await screen.findByRole("button", { name: "Убрать Аня из сериала" }));
      await waitFor(() => expect(screen.queryByRole("button", { name: "Убрать Аня из сериала" })).toBeNull());
      const [patch] = await logged("PATCH", "/api/tools/series/");
      expect(patch.json).toEqual({ heroes: [] });

      fireEvent.click(screen.getByRole("button", { name: "Герой" }));
      fireEvent.click(await screen.findByRole("menuitemcheckbox", { name: /Аня/ }));
      await screen.findByRole("button", { name: "Убрать Аня из сериала" });

      const extra = screen.getByRole("button", { name: "Соседка Галя" });
      expect(extra.title).toMatch(/^Создайте героя, чтобы Соседка Галя был одинаковым во всех сериях: /);
      fireEvent.click(extra);
      expect(seeds).toEqual([
        { id: "heroes", seed: { name: "Соседка Галя", desc: "пожилая соседка, которая всё видит из окна" } },
      ]);
    } finally {
      window.removeEventListener("qelt:cmd", onCmd);
    }
  });

  test("more episodes, deletion after the question, and a failed list shown as a toast", async () => {
    await t.s.transport("/api/tools/series", {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: "Bearer " + t.token },
      body: JSON.stringify({ idea: "Девушка-бариста и путешественник", episodes: 3 }),
    });
    vi.spyOn(window, "confirm").mockReturnValue(true);
    const { unmount } = render(<SeriesView onOpenJob={() => {}} />);
    fireEvent.click(await screen.findByRole("button", { name: /Девушка-бариста/ }));
    fireEvent.click(await screen.findByRole("button", { name: "Ещё 5 серий" }));
    await waitFor(() =>
      expect(within(screen.getByRole("list", { name: "Серии" })).getAllByRole("listitem")).toHaveLength(8),
    );
    fireEvent.click(button("Удалить сериал"));
    await screen.findByRole("textbox", { name: "О чём сериал" });
    expect(window.confirm).toHaveBeenCalledWith(
      "Удалить сериал «Девушка-бариста и путешественник»? Снятые серии останутся в «Моих видео».",
    );
    expect((await logged("DELETE", "/api/tools/series/")).length).toBe(1);
    unmount();

    await t.s.script({
      method: "GET",
      path: "/api/tools/series",
      status: 500,
      body: { error: "Сервис занят" },
    });
    render(<SeriesView onOpenJob={() => {}} />);
    await screen.findByRole("textbox", { name: "О чём сериал" });
    await waitFor(() => expect(t.toasts.texts).toHaveLength(1));
  });
});
