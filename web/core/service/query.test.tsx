import { act, renderHook, waitFor } from "@testing-library/react";
import { ApiError, api, configureClient, resetClientState } from "./api";
import { ManualClock } from "./clock";
import { startPoll, useServiceQuery, usePoll, type PollEnd } from "./query";
import { overlapping, runPauses } from "../testing/clock";
import { startStandin, type TestStandin } from "../testing/standin";

interface Logged {
  method: string;
  path: string;
  status: number;
  time: number;
  endTime?: number;
}

let standin: TestStandin;
const log = async (path: string) =>
  ((await standin.control("GET", "/__standin/log")) as { requests: Logged[] }).requests.filter(
    (r) => r.path === path,
  );

beforeAll(async () => {
  standin = await startStandin();
});
afterAll(() => standin.stop());
beforeEach(async () => {
  await standin.control("POST", "/__standin/reset");
  resetClientState();
  configureClient({ transport: standin.transport });
});

const me = ({ signal }: { signal: AbortSignal }) => api("/api/me", { signal });

describe("usePoll", () => {
  it("keeps one request in flight on a slow route, and stops on 404", async () => {
    // The first reply takes 5 s, five seconds more than the 3 s between polls; the third is a 404.
    await standin.control("POST", "/__standin/script", {
      scripts: [
        { method: "GET", path: "/api/me", delayMs: 5000 },
        { method: "GET", path: "/api/me", delayMs: 0 },
        { method: "GET", path: "/api/me", status: 404, body: { error: "Не найдено" } },
      ],
    });
    const clock = new ManualClock();
    const { result, unmount } = renderHook(() => usePoll(["me"], me, { everyMs: 3000, clock }));

    await waitFor(async () => expect(await log("/api/me")).toHaveLength(1));
    // Three intervals pass while the first request is still out: no second request starts.
    act(() => clock.advance(9000));
    expect(clock.pending).toBe(0);
    await new Promise((r) => setTimeout(r, 200));
    expect(await log("/api/me")).toHaveLength(1);

    await waitFor(() => expect(result.current.data).toBeDefined(), { timeout: 8000 });
    act(() => clock.advance(3000));
    await waitFor(async () => expect((await log("/api/me"))[1]?.status).toBe(200));
    await waitFor(() => expect(clock.pending).toBe(1));
    act(() => clock.advance(3000));
    await waitFor(() => expect(result.current.gone).toBe(true));
    expect(result.current.error).toBeInstanceOf(ApiError);

    // Gone: no timer, no request, however long it waits.
    act(() => clock.advance(30_000));
    await new Promise((r) => setTimeout(r, 200));
    const requests = await log("/api/me");
    expect(requests.map((r) => r.status)).toEqual([200, 200, 404]);
    expect(overlapping(requests)).toEqual([]);
    expect(clock.pending).toBe(0);
    unmount();
  }, 20_000);

  it("polls while the condition holds, and unmounting aborts the request in flight", async () => {
    const clock = new ManualClock();
    let rounds = 0;
    const counted = async (ctx: { signal: AbortSignal }) => {
      rounds += 1;
      return { round: rounds, ...(await me(ctx)) };
    };
    const { result, unmount } = renderHook(() =>
      usePoll(["me", "rounds"], counted, { everyMs: 1000, clock, while: (d) => (d?.round ?? 0) < 2 }),
    );
    await waitFor(() => expect(result.current.data?.round).toBe(1));
    act(() => clock.advance(1000));
    await waitFor(() => expect(result.current.data?.round).toBe(2));
    // The condition no longer holds: no timer is armed.
    expect(clock.pending).toBe(0);

    await standin.control("POST", "/__standin/script", { method: "GET", path: "/api/me", stall: true });
    void result.current.refresh().catch(() => {});
    await waitFor(async () => expect(await log("/api/me")).toHaveLength(3));
    unmount();
    await waitFor(async () => expect((await log("/api/me"))[2].endTime).toBeDefined());
    expect(clock.pending).toBe(0);
  });
});

describe("usePoll with waitFirst", () => {
  it("asks first after one pause, then after each reply", async () => {
    const clock = new ManualClock();
    const { result, unmount } = renderHook(() =>
      usePoll(["me", "later"], me, { everyMs: 3000, clock, waitFirst: true }),
    );
    await new Promise((r) => setTimeout(r, 100));
    expect(await log("/api/me")).toHaveLength(0);
    act(() => clock.advance(3000));
    await waitFor(() => expect(result.current.data).toBeDefined());
    await waitFor(() => expect(clock.pending).toBe(1));
    act(() => clock.advance(3000));
    await waitFor(async () => expect(await log("/api/me")).toHaveLength(2));
    unmount();
  });
});

describe("useServiceQuery", () => {
  it("shows the latest key's reply when an older, slower one arrives later", async () => {
    await standin.control("POST", "/__standin/script", {
      scripts: [{ method: "GET", path: "/api/models", delayMs: 800 }],
    });
    const read =
      (path: string) =>
      ({ signal }: { signal: AbortSignal }) =>
        api(path, { signal }).then(() => path);
    const { result, rerender } = renderHook(({ path }) => useServiceQuery(["q", path], read(path)), {
      initialProps: { path: "/api/models" },
    });
    await waitFor(async () => expect(await log("/api/models")).toHaveLength(1));
    rerender({ path: "/api/me" });
    await waitFor(() => expect(result.current.data).toBe("/api/me"));
    await new Promise((r) => setTimeout(r, 1000));
    expect(result.current.data).toBe("/api/me");
    // The request of the key left behind was aborted, not left to finish.
    const models = await log("/api/models");
    expect(models).toHaveLength(1);
    expect(models[0].endTime! - models[0].time).toBeLessThan(800);
  });
});

describe("startPoll", () => {
  it("waits a pause first, keeps one request out on a slow reply, and stops on 404", async () => {
    // The second reply takes 2 s while the clock runs 15 s; the third is a 404.
    await standin.control("POST", "/__standin/script", {
      scripts: [
        { method: "GET", path: "/api/me", delayMs: 0 },
        { method: "GET", path: "/api/me", delayMs: 2000 },
        { method: "GET", path: "/api/me", status: 404, body: { error: "Не найдено" } },
      ],
    });
    const clock = new ManualClock();
    const replies: unknown[] = [];
    const stop = startPoll(me, (r) => replies.push(r), { everyMs: 5000, clock, waitFirst: true });
    await new Promise((r) => setTimeout(r, 100));
    expect(await log("/api/me")).toHaveLength(0);
    clock.advance(5000);
    await waitFor(() => expect(replies).toHaveLength(1));
    clock.advance(5000);
    await waitFor(async () => expect(await log("/api/me")).toHaveLength(2));
    clock.advance(15_000);
    await new Promise((r) => setTimeout(r, 200));
    expect(await log("/api/me")).toHaveLength(2);
    await waitFor(() => expect(replies).toHaveLength(2), { timeout: 5000 });
    clock.advance(5000);
    await waitFor(async () => expect((await log("/api/me"))[2]?.status).toBe(404));
    await new Promise((r) => setTimeout(r, 100));
    expect(clock.pending).toBe(0);
    const requests = await log("/api/me");
    expect(overlapping(requests)).toEqual([]);
    stop();
  }, 15_000);

  it("ends after its round limit with one request out at a time", async () => {
    await standin.control("POST", "/__standin/script", {
      method: "GET",
      path: "/api/me",
      delayMs: 300,
      times: 0,
    });
    const clock = new ManualClock();
    let replies = 0;
    const poll = startPoll(me, () => void replies++, { everyMs: 1000, clock, maxRounds: 3 });
    const { value, pauses } = await runPauses(clock, poll.done);
    expect(value).toBeUndefined();
    expect(pauses).toEqual([1000, 1000]);
    expect(replies).toBe(3);
    expect(clock.pending).toBe(0);
    const requests = await log("/api/me");
    expect(requests).toHaveLength(3);
    expect(overlapping(requests)).toEqual([]);
  });

  it.each<[string, (round: number, end: PollEnd<string>) => void, number, "resolves" | "rejects", unknown]>([
    ["a round's finish", (n, end) => n === 2 && end.finish("готово"), 2, "resolves", "готово"],
    [
      "a round's failure",
      (n, end) => n === 1 && end.fail(new Error("Сбой")),
      1,
      "rejects",
      new Error("Сбой"),
    ],
  ])("%s ends the poll with its outcome and asks no more", async (_name, onRound, asked, how, outcome) => {
    const clock = new ManualClock();
    let n = 0;
    const poll = startPoll<unknown, string>(me, (_r, end) => onRound(++n, end), { everyMs: 1000, clock });
    const run = runPauses(clock, poll.done).then(({ value }) => value);
    if (how === "resolves") await expect(run).resolves.toBe(outcome);
    else await expect(run).rejects.toEqual(outcome);
    expect(clock.pending).toBe(0);
    expect(await log("/api/me")).toHaveLength(asked);
  });

  it("an aborted signal ends the poll as its stop does", async () => {
    const clock = new ManualClock();
    const leave = new AbortController();
    const poll = startPoll(me, () => leave.abort(), { everyMs: 1000, clock, signal: leave.signal });
    await expect(poll.done).resolves.toBeUndefined();
    expect(clock.pending).toBe(0);
    expect(await log("/api/me")).toHaveLength(1);
  });

  it("stopping aborts the request in flight and arms nothing", async () => {
    await standin.control("POST", "/__standin/script", { method: "GET", path: "/api/me", stall: true });
    const clock = new ManualClock();
    const replies: unknown[] = [];
    const stop = startPoll(me, (r) => replies.push(r), { everyMs: 1000, clock });
    await waitFor(async () => expect(await log("/api/me")).toHaveLength(1));
    stop();
    await waitFor(async () => expect((await log("/api/me"))[0].endTime).toBeDefined());
    await new Promise((r) => setTimeout(r, 100));
    expect(clock.pending).toBe(0);
    expect(replies).toEqual([]);
  });
});
