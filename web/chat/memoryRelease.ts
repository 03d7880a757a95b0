// After a chat is closed, the desktop's web process is asked to give back what it held (its
// trees, their compiled code and caches: WebKit otherwise keeps them until the system runs short
// of memory). The ask waits until the page has been quiet for QUIET_MS: no key, click or wheel,
// and no answer streaming; every new sign of use starts the wait again. The desktop host's web
// process extension hears the window event and runs WebKit's memory release (which blocks the
// page for a moment, hence the quiet); in a browser the event reaches no one.
import { pageClock, type Clock } from "../core/service/clock";

export const RELEASE_EVENT = "qelt-release-memory";
export const QUIET_MS = 2000;
const USE_EVENTS = ["keydown", "pointerdown", "wheel"] as const;
const LISTEN = { capture: true, passive: true };

export class MemoryRelease {
  private cancel: (() => void) | null = null;
  private readonly streams = new Set<() => boolean>();
  private readonly restart = () => this.wait();

  constructor(
    private readonly clock: Clock = pageClock,
    private readonly target: EventTarget = window,
  ) {}

  /**
   * A screen's way to hold the ask back while it streams an answer (`streaming`), whichever chat
   * closed; the returned function lets go when the screen is gone.
   */
  watch(streaming: () => boolean): () => void {
    this.streams.add(streaming);
    return () => this.streams.delete(streaming);
  }

  /** A chat was closed: asks once the page is quiet. */
  afterClose(): void {
    if (!this.cancel) for (const name of USE_EVENTS) this.target.addEventListener(name, this.restart, LISTEN);
    this.wait();
  }

  /** Whether an ask is waiting. */
  get waiting(): boolean {
    return this.cancel !== null;
  }

  private wait(): void {
    this.cancel?.();
    this.cancel = this.clock.after(QUIET_MS, () => {
      if ([...this.streams].some((streaming) => streaming())) return this.wait();
      this.stop();
      this.target.dispatchEvent(new Event(RELEASE_EVENT));
    });
  }

  private stop(): void {
    this.cancel?.();
    this.cancel = null;
    for (const name of USE_EVENTS) this.target.removeEventListener(name, this.restart, LISTEN);
  }
}

/** The page's one release: every chat screen of the window shares it. */
export const memoryRelease = new MemoryRelease();
