// What the preview's page may open in the system browser. The page is written by a model and its
// scripts run freely, so an outside address opens at once only right after a person pressed on the
// page (the press also gives the builder's window its user activation where the browser knows it),
// and at most one address every few seconds; any other request asks first, with the address's host
// shown, one question at a time. The preview's "lead" notes are thinned out the same way.
import { isOpenableUrl } from "./messages";

/** How long after a press an address opens without a question. */
export const POINTER_WINDOW_MS = 1_000;
/** The least time between two addresses opened or asked about. */
export const OPEN_GAP_MS = 3_000;
/** The least time between two notes about a sent form. */
export const LEAD_NOTE_GAP_MS = 5_000;

export interface OpenGateDeps {
  now: () => number;
  open: (url: string) => void;
  /** Asks whether to open; resolves the answer. */
  ask: (question: string) => Promise<boolean>;
  /** Whether the window has a person's activation now (undefined where the browser cannot tell). */
  activated: () => boolean | undefined;
}

/** The question for an address the page asks to open by itself. */
export function openQuestion(url: string): string {
  let where = url;
  try {
    const u = new URL(url);
    where = u.protocol === "mailto:" || u.protocol === "tel:" ? url : u.host;
  } catch {
    // the address as written
  }
  return "Сайт просит открыть " + where + ". Открыть в браузере?";
}

export class OpenGate {
  private pointerAt = -Infinity;
  private lastAt = -Infinity;
  private leadAt = -Infinity;
  private asking = false;

  constructor(private readonly deps: OpenGateDeps) {}

  /** The page reported a person's press. */
  pointer(): void {
    // The page's own scripts can send the same note; where the browser tells, only a real press counts.
    if (this.deps.activated() === false) return;
    this.pointerAt = this.deps.now();
  }

  /** The page asks to open `url`. Resolves whether it was opened. */
  async request(url: string): Promise<boolean> {
    const plain = url.trim();
    if (!isOpenableUrl(plain) || this.asking) return false;
    const now = this.deps.now();
    if (now - this.lastAt < OPEN_GAP_MS) return false;
    this.lastAt = now;
    if (now - this.pointerAt <= POINTER_WINDOW_MS) {
      this.pointerAt = -Infinity;
      this.deps.open(plain);
      return true;
    }
    this.asking = true;
    try {
      if (!(await this.deps.ask(openQuestion(plain)))) return false;
    } finally {
      this.asking = false;
      this.lastAt = this.deps.now();
    }
    this.deps.open(plain);
    return true;
  }

  /** Whether a note about a sent form is shown now. */
  leadNote(): boolean {
    const now = this.deps.now();
    if (now - this.leadAt < LEAD_NOTE_GAP_MS) return false;
    this.leadAt = now;
    return true;
  }
}
