// Set-up shared by the director's page tests: a signed-in stand-in, no remembered characters, and
// the steps a test walks through the page (the idea, the draft, the film started and finished).
import { fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";
import { api } from "../../core/service/api";
import { signedInSuite } from "../../core/testing/signedIn";
import { forgetHeroes } from "../heroes/heroes";
import type { DirectorJob } from "./director";

/** The hooks of a director test file and its steps; `t`'s fields are set by the hooks. */
export function directorSuite() {
  const t = signedInSuite();
  beforeEach(() => forgetHeroes());
  afterEach(() => vi.restoreAllMocks());

  const posts = async () =>
    (await t.s.log()).filter((r) => r.method === "POST" && r.path.startsWith("/api/tools/director"));
  const idea = (text: string) =>
    fireEvent.change(screen.getByRole("textbox", { name: "Идея ролика" }), { target: { value: text } });
  const click = (name: string | RegExp) => fireEvent.click(screen.getByRole("button", { name }));

  /** Writes the script of the idea and waits for the draft. */
  async function draft(text = "Утро в кофейне: бариста и первая чашка") {
    idea(text);
    click("Написать сценарий");
    await screen.findByText("Сценарий и раскадровка");
  }

  /** Starts the draft and returns the film's id. */
  async function start(): Promise<string> {
    click("Снять ролик");
    await screen.findByRole("button", { name: "Остановить съёмку" });
    const { jobs } = await api<{ jobs: DirectorJob[] }>("/api/tools/director");
    return jobs[0].id;
  }

  /** Moves a film on the stand-in to its end, as polls would. */
  async function finish(id: string) {
    for (let i = 0; i < 40; i++) {
      const { job } = await api<{ job: DirectorJob }>("/api/tools/director/" + id);
      if (job.status === "done") return;
    }
  }

  return { t, posts, idea, click, draft, start, finish };
}
