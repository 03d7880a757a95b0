// The director page against the stand-in, in flows that walk several of its parts: a character
// handed in that joins the cast and the draft, the hub's focus on a film, and replies that come
// late. Requests are checked in the stand-in's log.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import { api } from "../../core/service/api";
import { ManualClock, sleep } from "../../core/service/clock";
import { SAVE_MS, type DirectorJob } from "./director";
import { DirectorView } from "./DirectorView";
import { VideoHub } from "../video/VideoHub";
import { directorSuite } from "./testing";

const { t, posts, click, draft, start } = directorSuite();

describe("the director's cast", () => {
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
