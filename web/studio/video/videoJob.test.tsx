// A video tool's job against the stand-in: the last job asked for is the one shown, a quote is of
// the options it was asked for, and the list follows a job's end however it ends.
import { act, fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import { ClipsView } from "./ClipsView";
import { api, apiRaw } from "../../core/service/api";
import { startChatStandin, type ChatStandin } from "../../core/testing/signedIn";
import { useVideoJob, type VideoJob } from "./useVideoJob";
import { sleep } from "../../core/service/clock";

let s: ChatStandin;
beforeAll(async () => (s = await startChatStandin()));
afterAll(() => s.stop());
beforeEach(async () => {
  await s.signIn();
});

/** A clips draft of a 10-minute video made on the stand-in. */
async function draft(name = "интервью.mp4"): Promise<VideoJob> {
  const r = await apiRaw(`/api/tools/video?tool=clips&name=${encodeURIComponent(name)}`, {
    body: new Uint8Array([1, 2, 3]),
    type: "application/octet-stream",
  });
  return ((await r.json()) as { job: VideoJob }).job;
}

async function started(name?: string): Promise<VideoJob> {
  const j = await draft(name);
  return (
    await api<{ job: VideoJob }>("/api/tools/video/" + j.id, { body: { action: "start", opts: j.opts } })
  ).job;
}

describe("a video tool's job", () => {
  it("after «Отменить» the list row ends with the job, without opening the tab again", async () => {
    const job = await started();
    const { result } = renderHook(() => useVideoJob("clips", job.id));
    await waitFor(() =>
      expect(["queued", "running"]).toContain(result.current.history.find((h) => h.id === job.id)?.status),
    );
    await waitFor(() => expect(result.current.job?.id).toBe(job.id));
    await act(() => result.current.cancel());
    await waitFor(() => expect(result.current.job).toMatchObject({ status: "error", error: "Отменено" }));
    expect(result.current.history.find((h) => h.id === job.id)).toMatchObject({
      status: "error",
      error: "Отменено",
    });
  });

  it("shows the last job opened when an earlier one's reply comes later", async () => {
    const first = await draft("первое.mp4");
    const second = await draft("второе.mp4");
    await s.script({ method: "GET", path: "/api/tools/video/" + first.id, delayMs: 600 });
    const { result } = renderHook(() => useVideoJob("clips", null));
    let slow!: Promise<void>;
    act(() => void (slow = result.current.open(first.id)));
    await act(() => result.current.open(second.id));
    await act(() => slow);
    expect(result.current.job?.id).toBe(second.id);
    expect(result.current.job?.name).toBe("второе.mp4");
  });

  it("takes a quote only for the options it was asked for", async () => {
    const job = await draft();
    const { result } = renderHook(() => useVideoJob("clips", job.id));
    await waitFor(() => expect(result.current.job?.id).toBe(job.id));
    // The quote of 3 clips takes long; 4 clips are asked for meanwhile and quoted at once.
    await s.script({ method: "POST", path: "/api/tools/video/" + job.id, delayMs: 700 });
    act(() => result.current.setOpts({ ...result.current.opts, count: 3 }));
    await waitFor(async () =>
      expect((await s.log()).filter((r) => r.json?.action === "quote")).toHaveLength(1),
    );
    act(() => result.current.setOpts({ ...result.current.opts, count: 4 }));
    await waitFor(() => expect(result.current.quote).toMatchObject({ credits: 80 }));
    await waitFor(async () =>
      expect((await s.log()).filter((r) => r.json?.action === "quote").every((r) => r.status === 200)).toBe(
        true,
      ),
    );
    await sleep(100);
    expect(result.current.quote).toMatchObject({ credits: 80 });
  });

  it("sends the clip count it shows: a short video's default count is brought within its limit", async () => {
    // A minute of video allows 2 clips; the service's draft asks for 5.
    const job = await draft("клип-60s.mp4");
    expect(job.opts?.count).toBe(5);
    render(<ClipsView jobId={job.id} />);
    await screen.findByText("Сколько клипов: 2");
    // The count brought within the limit is quoted again, as any change is.
    await waitFor(async () =>
      expect((await s.log()).find((r) => r.json?.action === "quote")?.json).toMatchObject({
        opts: { count: 2 },
      }),
    );
    fireEvent.click(screen.getByRole("button", { name: "Сделать клипы" }));
    await waitFor(async () => expect((await s.log()).find((r) => r.json?.action === "start")).toBeDefined());
    const sent = (await s.log()).find((r) => r.json?.action === "start")!;
    expect((sent.json!.opts as { count: number }).count).toBe(2);
  });
});

describe("a finished clip's caption", () => {
  afterEach(() => vi.useRealTimers());

  it("copied again, says «Скопировано» for 1.5 s from the last copy", async () => {
    const job = await started();
    // Each read of a job moves it one step on the stand-in: read it until its clips are done.
    for (let i = 0; i < 20; i++) {
      const { job: now } = await api<{ job: VideoJob }>("/api/tools/video/" + job.id);
      if (now.status === "done") break;
    }
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    render(<ClipsView jobId={job.id} />);
    const [copy] = await screen.findAllByRole("button", { name: "Подпись и хэштеги" }, { timeout: 5000 });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await act(async () => fireEvent.click(copy));
    act(() => vi.advanceTimersByTime(1000));
    await act(async () => fireEvent.click(copy));
    act(() => vi.advanceTimersByTime(1000));
    expect(copy.textContent).toBe("Скопировано");
    act(() => vi.advanceTimersByTime(500));
    expect(copy.textContent).toBe("Подпись и хэштеги");
    expect(writeText).toHaveBeenCalledTimes(2);
  });
});
