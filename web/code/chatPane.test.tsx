// The code workspace's chat pane driven through the session the workspace owns, against the stand-in.
import { act, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ChatSession, ChatView } from "../chat";
import { signedInSuite } from "../core/testing/signedIn";
import { chatPaneOf } from "./chatPane";

vi.setConfig({ testTimeout: 20_000 });

const t = signedInSuite();

const field = () => screen.getByRole("textbox", { name: "Сообщение" }) as HTMLTextAreaElement;
const posts = async (path: string) => (await t.s.log()).filter((r) => r.method === "POST" && r.path === path);

describe("the code workspace's chat pane", () => {
  it("takes the workspace's text, files and question and reports the conversation", async () => {
    const states: { busy: boolean; msgs: number; atts: number }[] = [];
    // A turn long enough for a report while it runs (those come at most every 300 ms).
    await t.s.script({ path: "/api/chat", pieceDelayMs: 60 });
    const pane = chatPaneOf(new ChatSession({ code: true }));
    render(
      <ChatView
        chatId={null}
        code
        session={pane.session}
        onState={(st) => states.push({ busy: st.busy, msgs: st.msgs.length, atts: st.atts.length })}
      />,
    );
    expect(screen.getByText("Ассистент кода")).toBeTruthy();
    const file = {
      url: "/api/media/f1/main.ts",
      name: "main.ts",
      type: "text/plain",
      size: 3,
      project: true,
    };
    act(() => {
      pane.setInput((t: string) => t + "Почини сборку");
      pane.setAtts([file]);
    });
    expect(field().value).toBe("Почини сборку");
    expect(field().placeholder).toBe("Опишите задачу: что сделать, на каком языке, как запускать");
    act(() => pane.ask("Добавь тесты"));
    await waitFor(() => expect(document.querySelector(".msg-bot.done")).toBeTruthy(), { timeout: 5000 });
    const [sent] = await posts("/api/chat");
    expect(sent.json).toMatchObject({
      models: ["claude-sonnet-5.5"],
      content: "Добавь тесты",
      attachments: [file],
      code: true,
    });
    await waitFor(() => expect(states.at(-1)).toEqual({ busy: false, msgs: 2, atts: 0 }));
    expect(states.some((st) => st.busy)).toBe(true);
  });
});
