// The "Копировать" button over a code block in every view that shows rendered answers: a click puts
// that block's code on the clipboard and the button says "Скопировано" for a moment.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { testMessage } from "../testing/messages";
import { buildArtifactSeries } from "../../chat/artifacts";
import { ArtifactsPanel } from "../../chat/ArtifactsPanel";
import { CompactDivider } from "../../chat/MessageParts";
import { QuickSession } from "../../chat/quick/quickSession";
import { QuickWindow } from "../../chat/quick/QuickWindow";
import { SiteAnswer } from "../../sites/builder/SiteChat";
import { AnswerColumn } from "../../work/arena/ArenaView";
import { NoteText } from "../../work/notes/NotesView";
import { Markdown as SolveText } from "../../work/solve/SolveView";
import { CODE_COPIED_MS } from "./codeCopy";
import { renderMarkdown } from "./markdown";
import { MarkdownView } from "./MarkdownView";

const CODE = 'console.log("эхо");';
const ANSWER = "Вот пример:\n\n```js\n" + CODE + "\n```\n\nГотово.";
const REPORT =
  "# Итоги\n\n" +
  "Текст абзаца, достаточно длинный для документа. ".repeat(30).trim() +
  "\n\n```js\n" +
  CODE +
  "\n```\n\n## Выводы\n\nВсё.";

function quickWithAnswer() {
  const session = new QuickSession({ storage: null });
  session.state.patch({ messages: [testMessage("q", "user", "код"), testMessage("a", "assistant", ANSWER)] });
  return <QuickWindow session={session} />;
}

function artefactDocument() {
  const { series } = buildArtifactSeries([
    testMessage("q", "user", "Отчёт"),
    testMessage("a", "assistant", REPORT),
  ]);
  expect(series[0].kind).toBe("doc");
  return (
    <ArtifactsPanel
      series={series[0]}
      v={null}
      onV={() => {}}
      onClose={() => {}}
      onAsk={() => {}}
      busy={false}
    />
  );
}

const VIEWS: [string, () => ReactElement, (() => void)?][] = [
  [
    "the arena's answer",
    () => (
      <AnswerColumn
        letter="A"
        answer={{ id: "a", model: "gpt-6.1", text: ANSWER, done: true }}
        revealed={false}
        chosen={false}
      />
    ),
  ],
  ["the solver's solution", () => <SolveText text={ANSWER} />],
  ["the quick window's answer", quickWithAnswer],
  [
    "the site builder's answer",
    () => (
      <SiteAnswer
        m={testMessage("a", "assistant", ANSWER)}
        run={null}
        busy={false}
        onPage={() => {}}
        onCode={() => {}}
        onContinue={() => {}}
      />
    ),
  ],
  ["a document in the artefacts panel", artefactDocument],
  [
    "a compaction's summary",
    () => (
      <CompactDivider m={testMessage("c", "assistant", ANSWER, { params: { compact: true, count: 5 } })} />
    ),
    () => fireEvent.click(screen.getByRole("button", { name: "Показать резюме" })),
  ],
  ["a note", () => <NoteText content={ANSWER} />],
];

describe("the copy button of a code block", () => {
  let writeText: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    vi.useFakeTimers();
    writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it.each(VIEWS)("copies the code in %s", async (_name, view, open) => {
    const { container } = render(view());
    open?.();
    const block = container.querySelector<HTMLElement>(".code")!;
    expect(block).toBeTruthy();
    await act(async () => fireEvent.click(within(block).getByRole("button", { name: "Копировать" })));
    expect(writeText).toHaveBeenCalledWith(CODE);
    expect(within(block).getByRole("button", { name: "Скопировано" })).toBeTruthy();
    act(() => vi.advanceTimersByTime(CODE_COPIED_MS));
    expect(within(block).getByRole("button", { name: "Копировать" })).toBeTruthy();
  });

  it("keeps saying copied while a streaming answer writes its HTML again under the button", async () => {
    const part = "```js\n" + CODE + "\n```\n\nДальше";
    const view = (text: string) => (
      <MarkdownView className="md" html={renderMarkdown(text, [], false, true)} />
    );
    const { container, rerender } = render(view(part));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Копировать" })));
    rerender(view(part + " идёт текст ответа."));
    expect(screen.getByRole("button", { name: "Скопировано" })).toBeTruthy();
    expect(container.querySelector(".md")!.textContent).toContain("идёт текст ответа");
    act(() => vi.advanceTimersByTime(CODE_COPIED_MS));
    expect(screen.getByRole("button", { name: "Копировать" })).toBeTruthy();
  });

  it("leaves other clicks to the view: a link in a site answer does not navigate", () => {
    render(
      <SiteAnswer
        m={testMessage("a", "assistant", "[страница](about.html)\n\n```js\n" + CODE + "\n```")}
        run={null}
        busy={false}
        onPage={() => {}}
        onCode={() => {}}
        onContinue={() => {}}
      />,
    );
    const link = screen.getByRole("link", { name: "страница" });
    expect(fireEvent.click(link)).toBe(false);
    expect(writeText).not.toHaveBeenCalled();
  });
});
