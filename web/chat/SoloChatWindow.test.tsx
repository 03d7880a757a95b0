// The solo chat window in the desktop shell (a fake page interface that carries the service
// requests to the stand-in): the signed-out text without service requests, the title that follows
// the chat list into the native window, and media answers of the main window passed on.
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, expect, it, vi } from "vitest";
import { installFakeHost, removeFakeHost, type FakeHost } from "../core/testing/fakeHost";
import { startChatStandin, type ChatStandin } from "../core/testing/signedIn";
import { sleep } from "../core/service/clock";

const SLOW = { timeout: 5000 };
let s: ChatStandin;
let host: FakeHost;

beforeAll(async () => (s = await startChatStandin()));
afterAll(() => s.stop());
afterEach(() => {
  cleanup();
  removeFakeHost();
  localStorage.clear();
});

async function open(chatId: string, token: string | null) {
  vi.resetModules();
  host = installFakeHost({ token_get: () => token }, s.origin, { pageFetch: fetch });
  const { SoloChatWindow } = await import("./SoloChatWindow");
  render(<SoloChatWindow chatId={chatId} />);
}

it("signed out, the window asks to sign in in the main window and asks the service nothing about the user", async () => {
  await s.signIn();
  await open("c1", null);
  await screen.findByText("Войдите в основном окне Квелт - разговор откроется здесь");
  expect(document.title).toBe("Квелт - чат");
  const asked = (await s.log()).map((r) => r.path.split("?")[0]);
  expect(asked.filter((p) => p === "/api/me" || p.startsWith("/api/chats"))).toEqual([]);
});

it("the title reads «Квелт - чат» until the chat list names the chat, in the page and the window", async () => {
  const token = await s.signIn();
  const seeded = (await s.control("POST", "/__standin/seed", {
    email: "anna@example.org",
    chats: [{ title: "Планы на квартал", kind: "chat", messages: ["Что у нас по планам?", "Три цели."] }],
  })) as { chats: { id: string }[] };
  const chatId = seeded.chats[0]!.id;
  await s.script({ method: "GET", path: "/api/chats", delayMs: 300 });
  await open(chatId, token);
  await waitFor(
    () => expect(host.callsOf("plugin:window|set_title")[0]).toEqual({ title: "Квелт - чат" }),
    SLOW,
  );
  await waitFor(() => expect(document.title).toBe("Планы на квартал - Квелт"), SLOW);
  expect(host.callsOf("plugin:window|set_title").map((c) => c.title)).toEqual([
    "Квелт - чат",
    "Планы на квартал - Квелт",
  ]);
  await screen.findByText("Три цели.", {}, SLOW);

  // A media answer finished in the main window: the page hears it as msg-update at once.
  const heard: unknown[] = [];
  const on = (e: Event) => heard.push((e as CustomEvent).detail);
  window.addEventListener("msg-update", on);
  const message = { id: "m9", chatId, role: "assistant", content: "Готово", status: "done" };
  host.fire("msg-update-remote", message);
  window.removeEventListener("msg-update", on);
  expect(heard).toEqual([message]);
});

it("Ctrl+W closes the chat's window on any layout; other keys and other modifiers do not", async () => {
  await open("abc", null);
  await screen.findByText("Войдите в основном окне Квелт - разговор откроется здесь", undefined, SLOW);
  const press = (init: KeyboardEventInit) =>
    window.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
  press({ code: "KeyW", key: "ц", ctrlKey: true, shiftKey: true });
  press({ code: "KeyW", key: "w", altKey: true, ctrlKey: true });
  press({ code: "KeyQ", key: "q", ctrlKey: true });
  press({ code: "KeyW", key: "w" });
  await sleep(50);
  expect(host.callsOf("plugin:window|close")).toHaveLength(0);
  press({ code: "KeyW", key: "ц", ctrlKey: true });
  await waitFor(() => expect(host.callsOf("plugin:window|close")).toHaveLength(1));
});
