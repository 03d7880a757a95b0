// The slides view: the texts of the outline and the file name, and the form driven against the
// stand-in (the request it sends, the result card, a refusal in the error line).
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { startChatStandin, type ChatStandin } from "../../core/testing/signedIn";
import type { HostedViewProps } from "../../core/ui/AppView";
import { canMake, deckFileName, deckOf, deckSummary, slideLine } from "./slides";
import { SlidesView } from "./SlidesView";

const SLOW = { timeout: 5000 };

describe("deck texts", () => {
  it.each([
    ["Итоги Q3/Q4", "Итоги Q3 Q4.pptx"],
    ['План: "рост" <2027>', "План   рост   2027.pptx"],
    ["a\\/:*?b", "a b.pptx"],
    ["  двойной  пробел  ", "двойной  пробел.pptx"],
    ["///", "Презентация.pptx"],
    ["я".repeat(90), "я".repeat(80) + ".pptx"],
  ])("%j is saved as %j", (title, name) => expect(deckFileName(title)).toBe(name));

  it("a slide's line: the layout's label or its key, then the bullets", () => {
    expect(slideLine({ title: "t", layout: "bullets", bullets: ["раз", "два"], notes: "" })).toBe(
      "Тезисы · раз · два",
    );
    expect(slideLine({ title: "t", layout: "timeline", bullets: [], notes: "" })).toBe("timeline");
  });

  it("the count names the speaker notes only when a slide has them", () => {
    const slide = (notes: string) => ({ title: "t", layout: "title", bullets: [], notes });
    expect(deckSummary({ title: "", file: "", slides: [slide(""), slide(" ")] })).toBe("2 слайдов");
    expect(deckSummary({ title: "", file: "", slides: [slide("скажи")] })).toBe(
      "1 слайдов · с заметками докладчика",
    );
  });

  it("the button wants three characters of a trimmed topic and nothing running", () => {
    expect(canMake(" ab ", false)).toBe(false);
    expect(canMake(" abc", false)).toBe(true);
    expect(canMake("abc", true)).toBe(false);
  });

  it("a reply without its file or slides is a failure that says so", () => {
    expect(() => deckOf({ title: "x", slides: [] })).toThrow("Сервис не прислал файл презентации");
    expect(() => deckOf({ file: "UEs=", slides: [{ layout: "title" }] })).toThrow("Слайд 1: нет заголовка");
  });
});

describe("the form against the stand-in", () => {
  let s: ChatStandin;
  beforeAll(async () => (s = await startChatStandin()));
  afterAll(() => s.stop());
  beforeEach(() => s.signIn());
  afterEach(cleanup);

  it("sends the chosen options and shows the outline; a refusal shows its text in the error line", async () => {
    const user = userEvent.setup();
    render(<SlidesView {...({} as HostedViewProps)} />);
    const go = screen.getByRole("button", { name: "Сделать презентацию" });
    await user.type(screen.getByPlaceholderText(/запуск доставки кофе/), "Запуск");
    await user.click(screen.getByRole("radio", { name: "Продающий" }));
    await user.click(screen.getByRole("radio", { name: /Тёмная/ }));
    await user.click(screen.getByRole("radio", { name: /Gemini 4/ }));
    await user.click(go);
    await screen.findByRole("heading", { name: "Запуск" }, SLOW);
    screen.getByText("8 слайдов · с заметками докладчика");
    screen.getByText("Два столбца · Мысль 2.1 · Мысль 2.2");
    const [sent] = (await s.log()).filter((r) => r.path === "/api/tools/slides");
    expect(sent.json).toEqual({
      topic: "Запуск",
      details: "",
      count: 8,
      style: "sales",
      theme: "dark",
      model: "gemini-4",
    });

    await s.script({
      method: "POST",
      path: "/api/tools/slides",
      status: 500,
      body: { error: "Модель занята" },
    });
    await user.click(go);
    expect((await screen.findByRole("alert", {}, SLOW)).textContent).toBe("Модель занята");
    await waitFor(() => expect(screen.queryByRole("heading", { name: "Запуск" })).toBeNull());
  });
});
