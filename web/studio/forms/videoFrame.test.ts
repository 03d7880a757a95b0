// Taking a clip's last frame for "Снять продолжение" gives up after a time limit on a clip that
// never loads or seeks (jsdom's video element never does), instead of waiting for ever.
import { absoluteUrl } from "../../core/service/api";
import { ManualClock } from "../../core/service/clock";
import { startChatStandin, type ChatStandin } from "../../core/testing/signedIn";
import { FRAME_WAIT_MS, lastFrameOf } from "./VideoForm";

let s: ChatStandin;
beforeAll(async () => {
  s = await startChatStandin();
  await s.signIn();
  // jsdom has no object URLs; the page's own browser makes one of the fetched bytes.
  URL.createObjectURL ??= () => "blob:clip";
  URL.revokeObjectURL ??= () => {};
});
afterAll(() => s.stop());

test("a clip that never seeks ends in a failure after the time limit", async () => {
  const clock = new ManualClock();
  let outcome: string | null = null;
  const taking = lastFrameOf(absoluteUrl("/api/media/studio/clip.webm"), 5, clock).then(
    () => (outcome = "frame"),
    () => (outcome = "failed"),
  );
  await vi.waitFor(() => expect(clock.pending).toBe(1));
  clock.advance(FRAME_WAIT_MS - 1);
  await Promise.resolve();
  expect(outcome).toBeNull();
  clock.advance(1);
  await taking;
  expect(outcome).toBe("failed");
  expect(clock.pending).toBe(0);
  expect((await s.log()).some((r) => r.path === "/api/media/studio/clip.webm")).toBe(true);
});
