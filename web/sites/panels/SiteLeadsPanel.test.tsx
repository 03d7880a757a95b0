// The leads panel against the stand-in: it polls the site's leads once a minute after each reply,
// never with two requests out, marks new leads read, and stops when the site is gone.
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ManualClock, sleep } from "../../core/service/clock";
import { startChatStandin, type ChatStandin } from "../../core/testing/signedIn";
import { LEAD_POLL_MS } from "./leads";
import { SiteLeadsPanel } from "./SiteLeadsPanel";

const SLOW = { timeout: 15000 };

interface Timed {
  method: string;
  path: string;
  status: number;
  time: number;
  endTime?: number;
}

let s: ChatStandin;
beforeAll(async () => {
  s = await startChatStandin();
});
afterAll(() => s.stop());
afterEach(() => cleanup());

let chatId = "";
beforeEach(async () => {
  await s.signIn();
  const seeded = (await s.control("POST", "/__standin/seed", {
    email: "anna@example.org",
    chats: [{ title: "Кафе", messages: [{ role: "user", content: "Кафе" }] }],
  })) as { chats: Array<{ id: string }> };
  chatId = seeded.chats[0].id;
  await s.control("POST", "/__standin/sites/leads", {
    chatId,
    leads: [{ data: { name: "Ольга", phone: "+7 900 000-00-00" } }],
  });
  await s.control("DELETE", "/__standin/log");
});

const polls = async () =>
  ((await s.control("GET", "/__standin/log")) as { requests: Timed[] }).requests.filter(
    (r) => r.method === "GET" && r.path.startsWith("/api/sites/leads?"),
  );

describe("the leads panel", () => {
  it(
    "asks again a minute after each reply, one request at a time, even when a reply is slow",
    SLOW,
    async () => {
      // The second reply takes 3 s; the clock runs three minutes meanwhile.
      await s.script({
        scripts: [
          { method: "GET", path: "/api/sites/leads", delayMs: 0 },
          { method: "GET", path: "/api/sites/leads", delayMs: 3000 },
        ],
      });
      const clock = new ManualClock();
      const onUnread = vi.fn();
      render(
        <SiteLeadsPanel
          chatId={chatId}
          settings={null}
          busy={false}
          onUnread={onUnread}
          send={() => {}}
          clock={clock}
        />,
      );
      await screen.findByRole("listitem", { name: "Ольга" }, SLOW);
      expect(onUnread).toHaveBeenCalledWith(1);
      // The new lead is marked read once.
      await waitFor(() => expect(onUnread).toHaveBeenLastCalledWith(0));
      await waitFor(() => expect(clock.pending).toBe(1));
      act(() => clock.advance(LEAD_POLL_MS - 1));
      expect(await polls()).toHaveLength(1);
      act(() => clock.advance(1));
      await waitFor(async () => expect(await polls()).toHaveLength(2));
      act(() => clock.advance(3 * LEAD_POLL_MS));
      await sleep(300);
      expect(await polls()).toHaveLength(2);
      await waitFor(async () => expect((await polls())[1].endTime).toBeDefined(), SLOW);
      await waitFor(() => expect(clock.pending).toBe(1));
      act(() => clock.advance(LEAD_POLL_MS));
      await waitFor(async () => expect(await polls()).toHaveLength(3));
      const requests = await polls();
      // Only the first asks for the bot's link.
      expect(requests.map((r) => r.path.endsWith("&link=1"))).toEqual([true, false, false]);
      for (let i = 1; i < requests.length; i++)
        expect(requests[i].time).toBeGreaterThanOrEqual(requests[i - 1].endTime!);
      const marks = ((await s.log()) as Array<{ method: string; path: string }>).filter(
        (r) => r.method === "POST" && r.path === "/api/sites/leads",
      );
      expect(marks).toHaveLength(1);
    },
  );

  it("stops on 404 and on unmount", SLOW, async () => {
    await s.script({
      method: "GET",
      path: "/api/sites/leads",
      status: 404,
      body: { error: "Чат не найден" },
      times: 2,
    });
    const clock = new ManualClock();
    const { unmount } = render(
      <SiteLeadsPanel
        chatId={chatId}
        settings={null}
        busy={false}
        onUnread={() => {}}
        send={() => {}}
        clock={clock}
      />,
    );
    await screen.findByText(/^Пока заявок нет/, {}, SLOW);
    await waitFor(async () => expect(await polls()).toHaveLength(1));
    await sleep(200);
    expect(clock.pending).toBe(0);
    act(() => clock.advance(5 * LEAD_POLL_MS));
    await sleep(200);
    expect(await polls()).toHaveLength(1);
    unmount();
  });
});
