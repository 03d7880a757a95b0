// The site builder driven as a user drives it, against the stand-in, in flows that walk several of
// its parts: the turns with their stops, refusals and continuations, the host polling, the main
// action, and the model a chat opens with.
import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { api } from "../../core/service/api";
import { ManualClock } from "../../core/service/clock";
import { CONTINUE_PROMPT } from "../prompts";
import { builderSuite, SITE } from "./testing";

const { t, field, requests, idle, seedSite, renderBuilder } = builderSuite();

describe("turns", () => {
  test("a new site's first turn posts once, becomes a chat and is renamed under its new id", async () => {
    const user = userEvent.setup();
    const onCreated = renderBuilder(null);
    expect(screen.getByText("Опишите сайт")).toBeTruthy();
    expect(screen.getByText("Здесь появится ваш сайт")).toBeTruthy();
    await user.type(field(), "Кафе{Enter}");
    await waitFor(() => expect(screen.getByRole("button", { name: "index.html" })).toBeTruthy());
    await idle();
    const [post, ...more] = await requests("POST", "/api/chat");
    expect(more).toEqual([]);
    expect(post.json).toEqual({
      models: ["claude-sonnet-5.5"],
      content: "Кафе",
      attachments: [],
      chatId: null,
      site: true,
      rid: expect.stringMatching(/^r[0-9a-z]+$/),
    });
    const chatId = onCreated.mock.calls[0][0] as string;
    expect(chatId).toMatch(/^c\d+/);
    await waitFor(async () => expect(await requests("GET", "/api/sites?chat=" + chatId)).toHaveLength(1));
    expect(screen.getByTitle("Предпросмотр сайта")).toBeTruthy();
    expect(document.querySelector('[id^="tmp-"], .sb-user')?.textContent).toBe("Кафе");

    await user.click(screen.getByRole("button", { name: "Кафе" }));
    const title = screen.getByRole("textbox", { name: "Переименовать" });
    await user.clear(title);
    await user.type(title, "Кафе «Утро»{Enter}");
    await waitFor(async () => expect(await requests("PATCH", "/api/chats/" + chatId)).toHaveLength(1));
    expect((await requests("PATCH", "/api/chats/" + chatId))[0].json).toEqual({ title: "Кафе «Утро»" });
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Кафе «Утро»");
  });

  test("a refused turn toasts the service's text, puts the text back and leaves no temporary message", async () => {
    const user = userEvent.setup();
    renderBuilder(null);
    await t.s.script({ path: "/api/chat", status: 422, body: { error: "Лимит" } });
    await user.type(field(), "Кафе{Enter}");
    await waitFor(() => expect(t.toasts.texts).toContain("Лимит"));
    expect(field().value).toBe("Кафе");
    expect(document.querySelector(".sb-user")).toBeNull();
    expect(screen.getByText("Опишите сайт")).toBeTruthy();
  });

  test("a turn on a lost connection toasts it and gives the prompt back", async () => {
    const user = userEvent.setup();
    renderBuilder(null);
    await t.s.script({ path: "/api/chat", drop: true });
    await user.type(field(), "Кафе у моря{Enter}");
    await waitFor(() => expect(t.toasts.texts).toContain("Нет связи с сервером - проверьте интернет"));
    await idle();
    expect(field().value).toBe("Кафе у моря");
    expect(document.querySelector(".sb-user")).toBeNull();
    expect(screen.getByText("Опишите сайт")).toBeTruthy();
  });

  test("while a pasted photo uploads nothing is sent", async () => {
    const user = userEvent.setup();
    await t.s.script({ path: "/api/upload", stall: true });
    renderBuilder(null);
    const photo = new File([new Uint8Array(64)], "image.png", { type: "image/png" });
    await act(async () => {
      fireEvent.paste(field(), { clipboardData: { files: [photo], types: ["Files"] } });
    });
    const addPhoto = screen.getByRole("button", { name: "Добавить фото или логотип" });
    await waitFor(() => expect(addPhoto.querySelector(".spinner")).toBeTruthy());
    await user.type(field(), "Кафе{Enter}");
    expect((screen.getByRole("button", { name: "Отправить" }) as HTMLButtonElement).disabled).toBe(true);
    expect(field().value).toBe("Кафе");
    expect(await requests("POST", "/api/chat")).toEqual([]);
  });

  test("a stop before any text leaves «Остановлено» and ends the answer at the service; a cut answer continues with the fixed prompt", async () => {
    const user = userEvent.setup();
    const { chatId } = await seedSite();
    renderBuilder(chatId);
    await waitFor(() => expect(screen.getByTitle("Предпросмотр сайта")).toBeTruthy());
    await t.s.script({ path: "/api/chat", pieceDelayMs: 60_000 });
    await user.type(field(), "Добавь отзывы{Enter}");
    await waitFor(() => expect(screen.getByLabelText("Пишет")).toBeTruthy());
    // Streaming blocks the block menu and the quick edits.
    expect((screen.getByRole("button", { name: "Добавить блок" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Короче тексты" }) as HTMLButtonElement).disabled).toBe(true);
    await user.click(screen.getByRole("button", { name: "Остановить" }));
    await waitFor(() => expect(screen.getByText("Остановлено")).toBeTruthy());
    // The stop names the id the turn request carried, and the service wrote nothing more.
    const [post] = await requests("POST", "/api/chat");
    await waitFor(async () =>
      expect((await requests("POST", "/api/chat/stop")).map((r) => r.json)).toEqual([
        { rid: post.json!.rid, ids: [] },
      ]),
    );
    const { messages } = await api<{ messages: Array<{ role: string; status: string; content: string }> }>(
      "/api/chats/" + chatId,
    );
    expect(messages.at(-1)).toMatchObject({ role: "assistant", status: "done", content: "" });

    await user.type(field(), "Сайт, который оборвётся{Enter}");
    await waitFor(() => expect(screen.getByRole("button", { name: "Продолжить" })).toBeTruthy());
    await idle();
    await user.click(screen.getByRole("button", { name: "Продолжить" }));
    await idle();
    const sent = (await requests("POST", "/api/chat")).map((r) => r.json!.content);
    expect(sent).toEqual(["Добавь отзывы", "Сайт, который оборвётся", CONTINUE_PROMPT]);

    await user.click(screen.getByRole("button", { name: "Добавить блок" }));
    await user.click(screen.getByRole("menuitem", { name: "Команда" }));
    await idle();
    expect((await requests("POST", "/api/chat")).at(-1)!.json!.content).toMatch(
      /^Добавь блок «Команда»: 3-4/,
    );
  });
});

describe("the published site", () => {
  test("a host waiting for its certificate is asked for every 5 s until it is live", async () => {
    const { chatId, siteId } = await seedSite({ name: "kafe", hosts: [{ status: "cert" }] });
    const clock = new ManualClock();
    renderBuilder(chatId, vi.fn(), clock);
    await waitFor(() => expect(screen.getByRole("button", { name: /kafe\.site\.localhost/ })).toBeTruthy());
    const polls = () => requests("GET", "/api/sites/" + siteId);
    // Lets the page run (network replies, effects) until a condition holds.
    const settle = async (done: () => boolean | Promise<boolean>) => {
      const end = Date.now() + 8_000;
      while (!(await done()) && Date.now() < end) await act(() => new Promise((r) => setImmediate(r)));
      expect(await done()).toBe(true);
    };
    const answered = async (n: number) => (await polls()).filter((r) => r.status === 200).length === n;
    await settle(() => clock.pending === 1);
    for (const n of [1, 2]) {
      act(() => clock.advance(5000));
      await settle(() => answered(n));
    }
    await t.s.control("POST", "/__standin/sites/live", { id: siteId });
    act(() => clock.advance(5000));
    await settle(() => answered(3));
    // The live host ends the polling: the reply reaches the screen and the timer goes.
    await settle(() => clock.pending === 0);
    act(() => clock.advance(20_000));
    expect(await polls()).toHaveLength(3);
  });

  test("the main action restores a site taken offline, else republishes it", async () => {
    const user = userEvent.setup();
    const { chatId, siteId } = await seedSite({ status: "off" });
    renderBuilder(chatId);
    const main = await screen.findByRole("button", { name: "Обновить сайт" });
    await waitFor(() => expect((main as HTMLButtonElement).disabled).toBe(false));
    expect(screen.queryByTitle("Открыть сайт в браузере")).toBeNull();
    await user.click(main);
    await waitFor(() => expect(t.toasts.texts).toContain("Сайт обновлён - изменения уже в интернете"));
    await user.click(screen.getByRole("button", { name: "Обновить сайт" }));
    await waitFor(async () => expect(await requests("POST", "/api/sites/" + siteId)).toHaveLength(2));
    expect((await requests("POST", "/api/sites/" + siteId)).map((r) => r.json)).toEqual([
      { action: "restore" },
      { action: "republish" },
    ]);
    expect(screen.getByTitle("Открыть сайт в браузере")).toBeTruthy();
  });
});

describe("the model", () => {
  test.each([
    ["gpt-6.1", "gpt-6.1"],
    ["grok-4.7", "claude-sonnet-5.5"],
  ])("a chat made with %s opens with %s selected", async (made, shown) => {
    const seeded = (await t.s.control("POST", "/__standin/seed", {
      email: "anna@example.org",
      chats: [
        {
          title: "Кафе",
          model_id: made,
          messages: [
            { role: "user", content: "Кафе" },
            { role: "assistant", content: SITE, model_id: made },
          ],
        },
      ],
    })) as { chats: Array<{ id: string }> };
    renderBuilder(seeded.chats[0].id);
    await screen.findByTitle("Предпросмотр сайта");
    expect((screen.getByRole("combobox", { name: "Нейросеть" }) as HTMLSelectElement).value).toBe(shown);
  });
});
