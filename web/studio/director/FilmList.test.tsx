// The director's list of films against the stand-in: a finished film leaves it only after the
// question. Requests are checked in the stand-in's log.
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import { DirectorView } from "./DirectorView";
import { directorSuite } from "./testing";

const { t, draft, start, finish } = directorSuite();

describe("the director's films", () => {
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
