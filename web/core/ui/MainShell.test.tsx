// The shell's boot and its report to the taskbar, against a fake desktop shell.
import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { installFakeHost, removeFakeHost, type FakeHost } from "../testing/fakeHost";
import { Rail } from "./Rail";

let fake: FakeHost;

beforeEach(() => {
  vi.resetModules();
  fake = installFakeHost({ token_get: () => null });
});
afterEach(removeFakeHost);

test("signed out, the login screen shows; the taskbar hears the pending count and 0 when the shell goes", async () => {
  const { trackPending } = await import("../state/pending");
  const { MainShell } = await import("./MainShell");
  trackPending("m1");
  const view = render(<MainShell />);
  await screen.findByRole("button", { name: "Прислать код" });
  await act(async () => void window.dispatchEvent(new CustomEvent("pending-count", { detail: 3 })));
  view.unmount();
  // The count at mount, every later count (signing out also clears the pending ones), 0 at the end.
  const counts = fake.callsOf("set_work_progress").map((a) => a.count);
  expect(counts[0]).toBe(1);
  expect(counts.slice(-2)).toEqual([3, 0]);
  // A page that starts resumes the global shortcuts a lost page may have left paused.
  expect(fake.callsOf("shortcuts_pause")).toEqual([{ paused: false }]);
});

test.each([
  [10, "9+"],
  [3, "3"],
])("the media badge reads %s generations as %s", (pending, text) => {
  render(
    <Rail
      group="chat"
      onGo={vi.fn()}
      onSettings={vi.fn()}
      onVoice={vi.fn()}
      pending={pending}
      user={null}
      mod="Ctrl+"
    />,
  );
  const badge = screen.getByTitle("Идёт генераций: " + pending);
  expect(badge.textContent).toBe(text);
});

test("no badge at 0, and the account reads the user's letter and name", () => {
  const user = { id: "u", name: "", email: "zoe@example.org", guest: false };
  render(
    <Rail
      group="media"
      onGo={vi.fn()}
      onSettings={vi.fn()}
      onVoice={vi.fn()}
      pending={0}
      user={user}
      mod="Ctrl+"
    />,
  );
  expect(document.querySelector(".rail-badge")).toBeNull();
  expect(screen.getByRole("button", { name: "Настройки и аккаунт" }).textContent).toBe("Z");
  expect(screen.getByRole("button", { name: "Настройки и аккаунт" }).title).toBe(
    "zoe@example.org\nНастройки и аккаунт · Ctrl+,",
  );
  expect(screen.getByRole("button", { name: "Медиатека" }).getAttribute("aria-current")).toBe("page");
  expect(screen.getByRole("button", { name: "Чат" }).title).toBe("Разговор с нейросетями · Ctrl+1");
});
