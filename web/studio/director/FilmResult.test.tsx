// The director's film against the stand-in: the running film's step, its cancelling and a poll
// answered 404, and the finished film's re-voicing and reshooting. Requests are checked in the
// stand-in's log.
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import { DirectorView } from "./DirectorView";
import { directorSuite } from "./testing";

const { t, posts, click, draft, start, finish } = directorSuite();

describe("the director's film", () => {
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
});

describe("the director's reshoots", () => {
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
