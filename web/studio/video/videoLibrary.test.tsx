// The video library's reloads against the stand-in, with a manual clock: a filter whose items are
// gone falls back to «Все», and a failing reload says so once until the list loads again.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { ManualClock } from "../../core/service/clock";
import { signedInSuite } from "../../core/testing/signedIn";
import { VideoLibrary, type VideoLibraryItem } from "./VideoLibrary";

const t = signedInSuite();

const item = (id: string, source: VideoLibraryItem["source"], status: VideoLibraryItem["status"]) => ({
  id,
  source,
  title: "Ролик " + id,
  created_at: 1_700_000_000_000,
  status,
});
const reply = (items: unknown[]) => ({
  method: "GET",
  path: "/api/video/library",
  status: 200,
  body: { items },
});
const asked = async () => (await t.s.log()).filter((r) => r.path === "/api/video/library").length;

function mount() {
  const clock = new ManualClock();
  render(<VideoLibrary onCreate={() => {}} onOpenChat={() => {}} onOpenTool={() => {}} clock={clock} />);
  /** The next reload, once the last reply is in. */
  const reload = async (n: number) => {
    await waitFor(() => expect(clock.pending).toBe(1));
    act(() => clock.advance(8000));
    await waitFor(async () => expect(await asked()).toBe(n));
  };
  return reload;
}

test("a filter whose items are gone falls back to «Все»", async () => {
  await t.s.script({
    scripts: [
      reply([item("c1", "clips", "running"), item("d1", "director", "running")]),
      reply([item("d1", "director", "running")]),
    ],
  });
  const reload = mount();
  fireEvent.click(await screen.findByRole("button", { name: /^Нарезка/ }));
  expect(screen.queryByText("Ролик d1")).toBeNull();
  await reload(2);
  await screen.findByText("Ролик d1");
  expect(screen.getByRole("button", { name: /^Все/ }).getAttribute("aria-pressed")).toBe("true");
  expect(screen.queryByText("Здесь будут все ваши видео")).toBeNull();
});

test("a failing reload is toasted once until the list loads again", async () => {
  const fail = { method: "GET", path: "/api/video/library", status: 500, body: { error: "Сбой ленты" } };
  await t.s.script({
    scripts: [
      reply([item("d1", "director", "running")]),
      fail,
      fail,
      reply([item("d1", "director", "running")]),
      fail,
    ],
  });
  const reload = mount();
  await screen.findByText("Ролик d1");
  await reload(2);
  await reload(3);
  await waitFor(() => expect(t.toasts.texts).toHaveLength(1));
  await reload(4);
  await reload(5);
  await waitFor(() => expect(t.toasts.texts).toHaveLength(2));
  expect(screen.getByText("Ролик d1")).toBeTruthy();
});
