// The site builder driven as a user drives it, against the stand-in: the turns with their stops,
// refusals and continuations, the host polling, the main action, and the data and theme panels.
import { act, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { signedInSuite } from "../../core/testing/signedIn";
import { api } from "../../core/service/api";
import { ManualClock } from "../../core/service/clock";
import { CONTINUE_PROMPT } from "../prompts";
import { SiteBuilder } from "./SiteBuilder";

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

const SITE = "```html index.html\n<h1>Кафе</h1>\n```\n\n```css style.css\nh1{color:red}\n```";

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
    ? ((await t.s.control("POST", "/__standin/sites", { chatId, ...extra })) as { site: { id: string } }).site
    : null;
  await t.s.control("DELETE", "/__standin/log");
  return { chatId, siteId: site?.id ?? "" };
}

function renderBuilder(chatId: string | null, onCreated = vi.fn(), clock?: ManualClock) {
  render(<SiteBuilder chatId={chatId} onBack={vi.fn()} onCreated={onCreated} clock={clock} />);
  return onCreated;
}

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

describe("the answers and the files view", () => {
  test("a relative link of an answer keeps the window where it is; the tab preview is not in the files view", async () => {
    const answer = "Готово, смотрите [О нас](about.html) и [раздел](#menu).\n\n" + SITE;
    const { chatId } = await seedSite({}, answer);
    renderBuilder(chatId);
    const link = await screen.findByRole("link", { name: "О нас" });
    const before = location.href;
    // fireEvent answers false when the page stopped the default (the navigation).
    expect(fireEvent.click(link)).toBe(false);
    expect(fireEvent.click(screen.getByRole("link", { name: "раздел" }))).toBe(false);
    expect(location.href).toBe(before);

    const tabPreview = "Так сайт выглядит во вкладке браузера";
    await waitFor(() => expect(screen.getByTitle(tabPreview)).toBeTruthy());
    const stage = screen.getByRole("region", { name: "Сайт" });
    fireEvent.click(within(stage).getByRole("button", { name: "Код" }));
    await waitFor(() => expect(screen.getAllByRole("tab").length).toBeGreaterThan(0));
    expect(screen.queryByTitle(tabPreview)).toBeNull();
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

describe("data and theme panels", () => {
  const tools = () => within(screen.getByRole("navigation", { name: "Управление сайтом" }));

  test("business data saved on a site without places shows the hint; a reload keeps unsaved fields", async () => {
    const user = userEvent.setup();
    const { chatId } = await seedSite();
    renderBuilder(chatId);
    await screen.findByRole("navigation", { name: "Управление сайтом" });
    await user.click(tools().getByRole("button", { name: "Данные" }));
    const phone = await screen.findByRole("textbox", { name: "Телефон" });
    await user.type(phone, "+7 900 123-45-67");
    expect(screen.getByText("Есть несохранённые изменения")).toBeTruthy();
    expect(screen.getByRole("region", { name: "Расставить данные на сайте" })).toBeTruthy();
    expect((screen.getByRole("button", { name: "Расставить" }) as HTMLButtonElement).disabled).toBe(true);
    await user.click(screen.getByRole("button", { name: "Сохранить на сайте" }));
    await waitFor(() =>
      expect(t.toasts.texts).toContain(
        "Данные сохранены. На сайте пока нет мест для них - расставим одной кнопкой",
      ),
    );
    const [saved] = await requests("POST", "/api/sites/settings");
    expect(saved.json).toEqual({
      chatId,
      patch: { biz: { phone: "+7 900 123-45-67" }, services: [] },
      apply: "biz",
    });

    // A new version reloads the settings; what is being typed stays.
    await user.type(screen.getByRole("textbox", { name: "Адрес" }), "Тверская, 1");
    await user.type(field(), "Сделай шапку темнее{Enter}");
    await idle();
    await waitFor(async () =>
      expect((await requests("GET", "/api/sites/settings?chatId=" + chatId)).length).toBeGreaterThan(2),
    );
    expect((screen.getByRole("textbox", { name: "Адрес" }) as HTMLInputElement).value).toBe("Тверская, 1");
    expect((screen.getByRole("textbox", { name: "Телефон" }) as HTMLInputElement).value).toBe(
      "+7 900 123-45-67",
    );
  });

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

describe("the layout and the model", () => {
  test("a splitter drags within its range, is stored at once and comes back to 360 on a double click", async () => {
    localStorage.setItem("qelt-sb-layout", "{broken");
    renderBuilder(null);
    const splitter = screen.getByRole("separator", { name: "Ширина чата" });
    expect(splitter.getAttribute("aria-valuenow")).toBe("360");
    fireEvent.pointerDown(splitter, { button: 0, clientX: 400, pointerId: 1 });
    expect(document.querySelector(".sb-root")!.classList.contains("sb-dragging")).toBe(true);
    fireEvent.pointerMove(splitter, { clientX: 500, pointerId: 1 });
    fireEvent.pointerUp(splitter, { pointerId: 1 });
    expect(splitter.getAttribute("aria-valuenow")).toBe("460");
    expect(JSON.parse(localStorage.getItem("qelt-sb-layout")!)).toEqual({
      chat: 460,
      aside: 360,
      chatHidden: false,
    });
    fireEvent.pointerDown(splitter, { button: 0, clientX: 500, pointerId: 1 });
    fireEvent.pointerMove(splitter, { clientX: 2000, pointerId: 1 });
    fireEvent.pointerUp(splitter, { pointerId: 1 });
    expect(splitter.getAttribute("aria-valuenow")).toBe("640");
    fireEvent.doubleClick(splitter);
    expect(JSON.parse(localStorage.getItem("qelt-sb-layout")!).chat).toBe(360);
    fireEvent.click(screen.getByRole("button", { name: "Скрыть чат - больше места сайту" }));
    expect(screen.queryByRole("separator", { name: "Ширина чата" })).toBeNull();
    expect(JSON.parse(localStorage.getItem("qelt-sb-layout")!).chatHidden).toBe(true);
  });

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
