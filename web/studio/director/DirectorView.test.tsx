// The director page against the stand-in: the idea and its "@name" mentions, the draft saved after
// a pause, the running film's poll, the finished film's re-voicing and reshooting, and the hub's
// focus on a film. Requests are checked in the stand-in's log.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { api } from "../../core/service/api";
import { signedInSuite } from "../../core/testing/signedIn";
import { ManualClock, sleep } from "../../core/service/clock";
import { SAVE_MS, type DirectorJob } from "./director";
import { DirectorView } from "./DirectorView";
import { forgetHeroes } from "../heroes/heroes";
import { VideoHub } from "../video/VideoHub";

const t = signedInSuite();
beforeEach(() => forgetHeroes());
afterEach(() => vi.restoreAllMocks());

const posts = async () =>
  (await t.s.log()).filter((r) => r.method === "POST" && r.path.startsWith("/api/tools/director"));
const idea = (text: string) =>
  fireEvent.change(screen.getByRole("textbox", { name: "Идея ролика" }), { target: { value: text } });
const click = (name: string | RegExp) => fireEvent.click(screen.getByRole("button", { name }));

/** Writes the script of the idea and waits for the draft. */
async function draft(text = "Утро в кофейне: бариста и первая чашка") {
  idea(text);
  click("Написать сценарий");
  await screen.findByText("Сценарий и раскадровка");
}

/** Starts the draft and returns the film's id. */
async function start(): Promise<string> {
  click("Снять ролик");
  await screen.findByRole("button", { name: "Остановить съёмку" });
  const { jobs } = await api<{ jobs: DirectorJob[] }>("/api/tools/director");
  return jobs[0].id;
}

/** Moves a film on the stand-in to its end, as polls would. */
async function finish(id: string) {
  for (let i = 0; i < 40; i++) {
    const { job } = await api<{ job: DirectorJob }>("/api/tools/director/" + id);
    if (job.status === "done") return;
  }
}

describe("the director", () => {
  test("a 7-character idea cannot be written; @Аня joins the cast, @Анна does not", async () => {
    await api("/api/heroes", {
      body: { name: "Аня", kind: "person", refs: ["/api/media/studio/picture.png"] },
    });
    render(<DirectorView />);
    idea("1234567");
    expect(screen.getByRole("button", { name: "Написать сценарий" })).toHaveProperty("disabled", true);

    await draft("@Анна заходит в кофейню");
    click("Новая идея");
    await draft("@Аня заходит в кофейню");
    const written = (await posts()).filter((r) => r.path === "/api/tools/director");
    expect(
      written.map((r) => (r.json?.opts as { cast: { name: string }[] | null }).cast?.map((c) => c.name)),
    ).toEqual([undefined, ["Аня"]]);
    // The draft abandoned by "Новая идея" is deleted on the service.
    await waitFor(async () => expect((await t.s.log()).some((r) => r.method === "DELETE")).toBe(true));
  });

  test("on Veo a scene's lengths say what is shot; an edit is saved once after the pause; 15 scenes allow no more", async () => {
    render(<DirectorView />);
    fireEvent.change(screen.getByRole("combobox", { name: "Видеомодель для сцен" }), {
      target: { value: "veo-3.1-lite" },
    });
    fireEvent.change(screen.getByRole("slider", { name: "Длительность" }), { target: { value: "90" } });
    await draft();
    const scenes = within(screen.getByRole("region", { name: "Сценарий и раскадровка" })).getAllByRole(
      "listitem",
    );
    expect(scenes).toHaveLength(15);
    expect(screen.queryByRole("button", { name: "Сцена" })).toBeNull();
    const lengths = screen.getByRole("combobox", { name: "Длина сцены 1" });
    expect(within(lengths).getByRole("option", { name: "6,5 с - снимаем 8 с" })).toBeTruthy();
    expect(within(lengths).getByRole("option", { name: "8 с" })).toBeTruthy();

    await t.s.control("DELETE", "/__standin/log");
    const frame = within(scenes[1]).getByRole("textbox", { name: "Кадр для видеомодели" });
    for (const text of ["К", "Кр", "Кру", "Крупный план"])
      fireEvent.change(frame, { target: { value: text } });
    await waitFor(async () => expect(await posts()).toHaveLength(1));
    // Another pause's worth later there is still only the one save.
    await sleep(600);
    const saves = await posts();
    expect(saves).toHaveLength(1);
    expect(saves[0].json).toMatchObject({ action: "update" });
    expect((saves[0].json?.script as { scenes: { visual: string }[] }).scenes[1].visual).toBe("Крупный план");
  });

  test("a running film shows its step; missing lines are re-voiced; reshooting all asks first", async () => {
    await t.s.script({
      method: "POST",
      path: "/api/tools/director*",
      times: 0,
      film: { noVoice: [2, 4], steps: 2 },
    });
    render(<DirectorView />);
    fireEvent.change(screen.getByRole("slider", { name: "Длительность" }), { target: { value: "35" } });
    await draft();
    const id = await start();
    await screen.findByText("Снимаю сцену 2 из 6", undefined, { timeout: 10000 });
    expect(screen.getByRole("list", { name: "Сцены" }).children).toHaveLength(6);

    await finish(id);
    const revoice = await screen.findByRole(
      "button",
      { name: "Переозвучить сцены 2, 4" },
      { timeout: 10000 },
    );
    const ask = vi.spyOn(window, "confirm").mockReturnValue(false);
    click("Переснять весь ролик");
    await waitFor(() => expect(ask).toHaveBeenCalledTimes(1));
    expect(ask.mock.calls[0][0]).toMatch(/^Переснять весь ролик заново\?/);
    fireEvent.click(revoice);
    await screen.findByText(/^Переозвучка: /);
    const sent = (await posts()).map((r) => r.json?.action);
    expect(sent).not.toContain("redoAll");
    expect((await posts()).at(-1)?.json).toEqual({ action: "revoice", scenes: [1, 3] });
  }, 40000);

  test("a cancelled film reads «Съёмка отменена»; a poll answered 404 stops with the reply's text", async () => {
    render(<DirectorView />);
    await draft();
    await start();
    click("Остановить съёмку");
    await screen.findByText("Съёмка отменена");
    expect((await posts()).at(-1)?.json).toEqual({ action: "cancel" });

    click("Новая идея");
    await draft();
    const id = await start();
    await t.s.script({
      method: "GET",
      path: "/api/tools/director/" + id,
      times: 0,
      status: 404,
      body: { error: "Ролик удалён на сервисе" },
    });
    await screen.findByText("Ролик удалён на сервисе", undefined, { timeout: 10000 });
    expect(screen.queryByRole("button", { name: "Остановить съёмку" })).toBeNull();
  }, 40000);

  test("a finished film leaves the list only when the user agrees", async () => {
    render(<DirectorView />);
    await draft();
    const id = await start();
    await finish(id);
    fireEvent.click(await screen.findByRole("button", { name: "Новый ролик" }, { timeout: 10000 }));
    const row = await screen.findByText(/^\d+ \S+, \d\d:\d\d · \d+,\d с$/, undefined, { timeout: 10000 });
    const ask = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    const remove = within(row.closest("li")!).getByRole("button", { name: "Убрать из списка" });
    fireEvent.click(remove);
    await waitFor(() => expect(ask).toHaveBeenCalledTimes(1));
    expect(ask.mock.calls[0][0]).toMatch(/ из списка\? Готовый результат удалится насовсем\.$/);
    fireEvent.click(remove);
    await waitFor(() => expect(screen.queryByText("Ваши ролики")).toBeNull());
    const deletes = (await t.s.log()).filter((r) => r.method === "DELETE");
    expect(deletes.map((r) => r.path)).toEqual(["/api/tools/director/" + id]);
  }, 40000);
});

describe("the director's cast and reshoots", () => {
  test("a character handed in joins the cast and the new scene's frame; the last scene cannot be removed", async () => {
    const { hero } = await api<{ hero: { id: string } }>("/api/heroes", {
      body: { name: "Аня", kind: "person", refs: ["/api/media/studio/picture.png"] },
    });
    render(<DirectorView heroId={hero.id} />);
    await screen.findByPlaceholderText("Аня: пожелание к образу в этом ролике (необязательно)");
    fireEvent.change(screen.getByRole("slider", { name: "Длительность" }), { target: { value: "15" } });
    await draft();
    const [written] = (await posts()).filter((r) => r.path === "/api/tools/director");
    expect(written.json?.opts).toMatchObject({ cast: [{ id: hero.id, name: "Аня" }], myHero: hero.id });

    click("Убрать сцену 3");
    click("Убрать сцену 2");
    expect(screen.queryByRole("button", { name: /^Убрать сцену/ })).toBeNull();
    click("Сцена");
    const added = within(screen.getAllByRole("listitem", { name: /^Сцена / })[1]);
    expect(added.getByTitle("Аня в кадре").getAttribute("aria-pressed")).toBe("true");
  });

  test("the re-voicing panel sends the chosen scenes with the voice; a reshoot sends only what changed", async () => {
    render(<DirectorView />);
    await draft();
    const id = await start();
    await finish(id);
    fireEvent.click(await screen.findByRole("button", { name: "Переозвучить" }, { timeout: 10000 }));
    const panel = screen.getByText(
      "Видео сцен и музыка останутся, заново запишем выбранные реплики и смонтируем ролик.",
    ).parentElement!;
    for (const n of [1, 2, 3, 4, 5])
      fireEvent.click(within(panel).getByRole("checkbox", { name: `Сцена ${n}` }));
    expect(within(panel).getByRole("button", { name: "Выберите сцены" })).toHaveProperty("disabled", true);
    fireEvent.click(within(panel).getByRole("checkbox", { name: "Сцена 2" }));
    fireEvent.click(within(panel).getByRole("button", { name: "Переозвучить" }));
    await screen.findByText(/^Переозвучка: /);
    expect((await posts()).at(-1)?.json).toMatchObject({
      action: "revoice",
      scenes: [1],
      opts: { voiceModel: "elevenlabs-turbo", myVoice: null },
    });

    await finish(id);
    const shots = await screen.findAllByRole("button", { name: "Переснять" }, { timeout: 10000 });
    fireEvent.click(shots[2]);
    fireEvent.change(screen.getByDisplayValue(/^Кадр 3: /), { target: { value: "Крупный план чашки" } });
    fireEvent.click(screen.getAllByRole("button", { name: "Переснять" })[2]);
    await screen.findByText(/^Пересъёмка: /);
    expect((await posts()).at(-1)?.json).toEqual({
      action: "redo",
      scenes: [2],
      patch: { 2: { visual: "Крупный план чашки" } },
    });
  }, 40000);
});

describe("the hub's director tab", () => {
  test("opens the focused film; a click on the tab opens it without; an unsafe id is not asked for", async () => {
    const tabs: string[] = [];
    const { rerender } = render(
      <VideoHub tab="director" chatId={null} seed={null} inst="a" job="dj-7" onTab={(t) => tabs.push(t)} />,
    );
    await screen.findByText("Ролик не найден");
    fireEvent.click(screen.getByRole("tab", { name: "Режиссёр" }));
    expect(tabs).toEqual(["director"]);
    await waitFor(() => expect(screen.queryByText("Ролик не найден")).toBeNull());
    rerender(<VideoHub tab="director" chatId={null} seed={null} inst="b" job="../heroes" onTab={() => {}} />);
    await screen.findByRole("heading", { name: "Режиссёр" });
    const asked = (await t.s.log())
      .filter((r) => r.path.startsWith("/api/tools/director/") && r.path !== "/api/tools/director/heroes")
      .map((r) => r.path);
    expect(asked).toEqual(["/api/tools/director/dj-7"]);
  });
});

describe("replies that come late", () => {
  const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  const row = (name: string) => screen.getByRole("button", { name: new RegExp("^" + escape(name)) });
  const ideaBox = () => screen.getByRole("textbox", { name: "Идея ролика" }) as HTMLInputElement;
  const answered = async (method: string, path: string, n = 1) =>
    waitFor(
      async () => {
        const done = (await t.s.log()).filter((r) => r.method === method && r.path === path && r.endTime);
        expect(done.length).toBeGreaterThanOrEqual(n);
      },
      { timeout: 5000 },
    );

  test("a film opened after another is shown though the earlier one's reply comes last", async () => {
    const made = async (idea: string) =>
      (await api<{ job: DirectorJob }>("/api/tools/director", { body: { opts: { idea } } })).job;
    const first = await made("Утро в кофейне: бариста и первая чашка");
    const second = await made("Вечер на крыше: гирлянды и гитара");
    await t.s.script({ method: "GET", path: "/api/tools/director/" + first.id, delayMs: 1500 });
    render(<DirectorView clock={new ManualClock()} />);
    await screen.findByText("Ваши ролики");
    fireEvent.click(row(first.name));
    fireEvent.click(row(second.name));
    await waitFor(() => expect(ideaBox().value).toBe("Вечер на крыше: гирлянды и гитара"));
    await answered("GET", "/api/tools/director/" + first.id);
    await sleep(100);
    expect(ideaBox().value).toBe("Вечер на крыше: гирлянды и гитара");
    expect(screen.getByText("Сценарий и раскадровка")).toBeTruthy();
  });

  test.each<[string, () => void]>([
    [
      "another scene edit",
      () =>
        fireEvent.change(screen.getAllByRole("textbox", { name: "Кадр для видеомодели" })[0], {
          target: { value: "Общий план" },
        }),
    ],
    ["another option", () => fireEvent.click(screen.getByRole("checkbox", { name: "Фоновая музыка" }))],
  ])("a save's estimate that comes after %s is not shown; the newer save's is", async (_name, edit) => {
    const clock = new ManualClock();
    render(<DirectorView clock={clock} />);
    await draft();
    const { jobs } = await api<{ jobs: DirectorJob[] }>("/api/tools/director");
    const path = "/api/tools/director/" + jobs[0].id;
    await t.s.script({
      scripts: [
        { method: "POST", path, delayMs: 1500, status: 200, body: { quote: { total: 71 } } },
        { method: "POST", path, status: 200, body: { quote: { total: 42 } } },
      ],
    });
    const summary = () => screen.getByText(/правьте всё, что нужно$/).textContent;
    const before = summary();

    fireEvent.change(screen.getAllByRole("textbox", { name: "Кадр для видеомодели" })[0], {
      target: { value: "Крупный план" },
    });
    act(() => clock.advance(SAVE_MS));
    await waitFor(async () => expect((await posts()).filter((r) => r.path === path)).toHaveLength(1));
    edit();
    await answered("POST", path);
    await sleep(100);
    expect(summary()).toBe(before);

    act(() => clock.advance(SAVE_MS));
    await waitFor(() => expect(summary()).toContain("около 42,0 с"));
    expect((await posts()).filter((r) => r.path === path)).toHaveLength(2);
  });

  test("after «Остановить съёмку» the list row follows the film's end without a poll", async () => {
    // The clock never moves: no poll asks for the film or the list.
    render(<DirectorView clock={new ManualClock()} />);
    await draft();
    const id = await start();
    const { jobs } = await api<{ jobs: DirectorJob[] }>("/api/tools/director");
    const name = jobs[0].name;
    await waitFor(() => expect(row(name).textContent).toMatch(/0%$/));
    const lists = async () =>
      (await t.s.log()).filter((r) => r.method === "GET" && r.path === "/api/tools/director").length;
    const listed = await lists();

    click("Остановить съёмку");
    await screen.findByText("Съёмка отменена");
    await waitFor(() => expect(row(name).textContent).toMatch(/отменено$/));
    const item = row(name).closest("li")!;
    expect(within(item as HTMLElement).getByRole("button", { name: "Убрать из списка" })).toBeTruthy();
    expect(await lists()).toBe(listed);
    expect(
      (await t.s.log()).filter((r) => r.path === "/api/tools/director/" + id && r.method === "GET"),
    ).toHaveLength(1);
  });
});
