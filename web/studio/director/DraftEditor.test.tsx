// The director's draft against the stand-in: a scene's lengths on the chosen video model, the edit
// saved once after a pause, and the most scenes a draft holds. Requests are checked in the
// stand-in's log.
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import { sleep } from "../../core/service/clock";
import { DirectorView } from "./DirectorView";
import { directorSuite } from "./testing";

const { t, posts, draft } = directorSuite();

describe("the director's draft", () => {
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
});
