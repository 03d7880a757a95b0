// Typing in the chat screen renders the composer only: the message list and the header stay as
// they are for every key, in a chat with messages, against the stand-in.
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterAll, afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import { startChatStandin, type ChatStandin } from "../core/testing/signedIn";
import { ChatView } from "./ChatView";

vi.setConfig({ testTimeout: 20_000 });

// The real list and header, counted each time they render.
const renders = vi.hoisted(() => ({ list: 0, header: 0 }));
vi.mock("./MessageList", async (original) => {
  const real = await original<typeof import("./MessageList")>();
  return {
    ...real,
    MessageList: (props: Parameters<typeof real.MessageList>[0]) => {
      renders.list += 1;
      return real.MessageList(props);
    },
  };
});
vi.mock("./ChatHeader", async (original) => {
  const real = await original<typeof import("./ChatHeader")>();
  return {
    ...real,
    ChatHeader: (props: Parameters<typeof real.ChatHeader>[0]) => {
      renders.header += 1;
      return real.ChatHeader(props);
    },
  };
});

let s: ChatStandin;
beforeAll(async () => {
  s = await startChatStandin();
});
afterAll(() => s.stop());
beforeEach(() => s.signIn());
afterEach(cleanup);

it("a key press renders neither the message list nor the header", async () => {
  const user = userEvent.setup();
  render(<ChatView chatId={null} />);
  const field = () => screen.getByRole("textbox", { name: "Сообщение" }) as HTMLTextAreaElement;
  await user.type(field(), "Первый вопрос{Enter}");
  await waitFor(() => expect(document.querySelectorAll(".msg-bot.done")).toHaveLength(1), { timeout: 5000 });
  const before = { ...renders };
  await user.type(field(), "второй вопрос");
  expect(field().value).toBe("второй вопрос");
  expect(renders).toEqual(before);
  expect(before.list).toBeGreaterThan(0);
});
