// Set-up shared by the site builder's page tests: a signed-in stand-in that streams without pauses,
// a site seeded in a chat, the builder rendered, and the steps a test waits on.
import { configure, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, expect, vi } from "vitest";
import { signedInSuite } from "../../core/testing/signedIn";
import type { ManualClock } from "../../core/service/clock";
import { SiteBuilder } from "./SiteBuilder";

export const SITE = "```html index.html\n<h1>Кафе</h1>\n```\n\n```css style.css\nh1{color:red}\n```";

/** The hooks of a builder test file and its steps; `t`'s fields are set by the hooks. */
export function builderSuite() {
  // The turns run against the stand-in; under a fully parallel run one takes longer than a second.
  vi.setConfig({ testTimeout: 30_000 });
  configure({ asyncUtilTimeout: 8_000 });

  const t = signedInSuite();
  beforeEach(async () => {
    await t.s.control("POST", "/__standin/config", { pieceDelayMs: 0 });
    await t.s.control("DELETE", "/__standin/log");
  });
  afterEach(() => {
    vi.useRealTimers();
    localStorage.clear();
  });

  const field = () => screen.getByRole("textbox", { name: "Сообщение" }) as HTMLTextAreaElement;
  const requests = async (method: string, path: string) =>
    (await t.s.log()).filter((r) => r.method === method && r.path === path);
  const idle = () => waitFor(() => expect(screen.getByRole("button", { name: "Отправить" })).toBeTruthy());
  /** The builder's own tool buttons (data, theme, …). */
  const tools = () => within(screen.getByRole("navigation", { name: "Управление сайтом" }));

  async function seedSite(extra: Record<string, unknown> = {}, answer = SITE) {
    const seeded = (await t.s.control("POST", "/__standin/seed", {
      email: "anna@example.org",
      chats: [
        {
          title: "Кафе",
          messages: [
            { role: "user", content: "Кафе" },
            { role: "assistant", content: answer },
          ],
        },
      ],
    })) as { chats: Array<{ id: string }> };
    const chatId = seeded.chats[0].id;
    const site = Object.keys(extra).length
      ? ((await t.s.control("POST", "/__standin/sites", { chatId, ...extra })) as { site: { id: string } })
          .site
      : null;
    await t.s.control("DELETE", "/__standin/log");
    return { chatId, siteId: site?.id ?? "" };
  }

  function renderBuilder(chatId: string | null, onCreated = vi.fn(), clock?: ManualClock) {
    render(<SiteBuilder chatId={chatId} onBack={vi.fn()} onCreated={onCreated} clock={clock} />);
    return onCreated;
  }

  return { t, field, requests, idle, tools, seedSite, renderBuilder };
}
