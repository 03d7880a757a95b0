// The site's theme panel in the builder, against the stand-in: the live preview, what is no colour
// dropped, and the save with its new version.
import { fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { api } from "../../core/service/api";
import { builderSuite, SITE } from "../builder/testing";

const { t, requests, tools, seedSite, renderBuilder } = builderSuite();

describe("the theme panel", () => {
  test("the theme previews live, drops what is no colour and saves", async () => {
    const user = userEvent.setup();
    const css = ":root{--c-bg:#FFFFFF;--c-accent:#2563EB}\nbody{background:var(--c-bg)}";
    const { chatId } = await seedSite({}, SITE + "\n\n```css theme.css\n" + css + "\n```");
    await api("/api/sites/settings", {
      body: { chatId, patch: { theme: { bg: "red;}body{x", text: "#222222" } } },
    });
    await t.s.control("DELETE", "/__standin/log");
    renderBuilder(chatId);
    await screen.findByRole("navigation", { name: "Управление сайтом" });
    await user.click(tools().getByRole("button", { name: "Оформление" }));
    const accent = await screen.findByLabelText("Акцент, кнопки");
    // The saved theme comes after the panel shows, so its colour is waited for.
    expect(await screen.findByText("#222222")).toBeTruthy();
    const frame = screen.getByTitle("Предпросмотр сайта") as HTMLIFrameElement;
    // The frame's own window may be replaced when jsdom loads its document, so the frame gets a
    // window of the test's that records what the builder posts to it.
    const posted = vi.fn();
    Object.defineProperty(frame, "contentWindow", { configurable: true, value: { postMessage: posted } });
    fireEvent.change(accent, { target: { value: "#d4f36b" } });
    expect(posted).toHaveBeenLastCalledWith(
      { qeltVars: ":root{--c-text:#222222;--c-accent:#D4F36B;--c-accent-text:#111111}", font: null },
      "*",
    );
    await user.selectOptions(screen.getByRole("combobox", { name: "Заголовки" }), "Lora");
    const [msg] = posted.mock.lastCall!;
    expect((msg as { font: string }).font).toBe(
      "https://fonts.googleapis.com/css2?family=Lora:wght@400;500;600;700&display=swap",
    );
    await user.click(screen.getByRole("button", { name: "Сохранить оформление" }));
    await waitFor(() => expect(t.toasts.texts).toContain("Оформление сохранено"));
    const [saved] = await requests("POST", "/api/sites/settings");
    expect(saved.json).toEqual({
      chatId,
      patch: { theme: { text: "#222222", accent: "#D4F36B", accentText: "#111111", fontHead: "Lora" } },
      apply: "theme",
    });
    // The new version's files are in the chat and the preview.
    await waitFor(() =>
      expect(document.querySelector(".sb-edit-line")?.textContent).toMatch(/Оформление сайта/),
    );
  });
});
