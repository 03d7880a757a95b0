// The site builder's session without its view, against the stand-in: edits and turns, edits and
// versions, the edit map tied to the text it was numbered over, and the files view and panels.
import { signedInSuite } from "../../core/testing/signedIn";
import { numberElements } from "./preview";
import { siteVersions } from "./versions";
import { LEAVE_EDIT_QUESTION, SiteSession, STALE_EDITS_TEXT, UNSAVED_SEND, UNSAVED_VIEW } from "./session";

vi.setConfig({ testTimeout: 30_000 });

const t = signedInSuite();
beforeEach(async () => {
  await t.s.control("POST", "/__standin/config", { pieceDelayMs: 0 });
});

const PAGE_ONE = "<header><h1>Кафе</h1></header><p>Вступление</p>";
const PAGE_TWO = "<header><h1>Кафе у парка</h1></header><p>Вступление</p>";
const answer = (page: string) => "Готово.\n\n```html index.html\n" + page + "\n```";

async function opened(pages: string[] = [PAGE_ONE]): Promise<{ session: SiteSession; chatId: string }> {
  const seeded = (await t.s.control("POST", "/__standin/seed", {
    email: "anna@example.org",
    chats: [
      {
        title: "Кафе",
        messages: pages.flatMap((p, n) => [
          { role: "user", content: n === 0 ? "Кафе" : "Правка " + n },
          { role: "assistant", content: answer(p) },
        ]),
      },
    ],
  })) as { chats: Array<{ id: string }> };
  const chatId = seeded.chats[0].id;
  const session = new SiteSession({ chatId });
  session.open();
  await vi.waitFor(() => expect(session.files().pages).toEqual(["index.html"]));
  await t.s.control("DELETE", "/__standin/log");
  return { session, chatId };
}

/** The number the preview gives the element that `tag` opens, over the text of the page shown. */
function numberOf(session: SiteSession, tag: string): number {
  const { files, page } = session.files();
  const numbered = numberElements(files.get(page)!.content);
  return Number(new RegExp("<" + tag + ' data-ve="(\\d+)"').exec(numbered)![1]);
}

const edits = async () => (await t.s.log()).filter((r) => r.path === "/api/sites/edit");

describe("edits and turns", () => {
  test("a turn ends edit mode; the editor's messages while it streams record nothing", async () => {
    const { session } = await opened();
    session.enterEditMode();
    expect(session.get.editMode).toBe(true);
    const intro = numberOf(session, "p");
    await t.s.control("POST", "/__standin/config", { pieceDelayMs: 20 });
    const turn = session.send("Поменяй заголовок");
    expect(session.get).toMatchObject({ streaming: true, editMode: false, edits: null });
    // The old frame still reports while the answer streams.
    session.select({ kind: "text", i: intro, tag: "p", link: null, href: null });
    expect(session.recordEdit(intro, { text: "Новое вступление" })).toBe(false);
    expect(session.get.selection).toBeNull();
    session.enterEditMode();
    expect(session.get.editMode).toBe(false);
    await turn;
    expect(session.get.streaming).toBe(false);
    expect(session.hasEdits()).toBe(false);
    expect(session.editedFile()).toBeNull();
    expect(await edits()).toEqual([]);
    session.dispose();
  });

  test("an edit lands on the element it was made on; one made over a text since replaced is refused", async () => {
    const { session } = await opened();
    session.enterEditMode();
    const intro = numberOf(session, "p");
    expect(session.recordEdit(intro, { text: "Свежая обжарка" })).toBe(true);
    const file = session.editedFile();
    expect(file).toEqual({
      path: "index.html",
      content: expect.stringContaining("<h1>Кафе</h1></header><p>Свежая обжарка</p>"),
      note: "Правка вручную: главная, изменений 1",
    });

    // A new version of the page comes in under the edits (a panel's change): the numbers belong to
    // the old text, so nothing is applied to the new one.
    session.appendMessages([
      {
        ...session.get.messages.at(-1)!,
        id: "newer",
        content: answer("<p>Вступление</p><header><h1>Кафе</h1></header>"),
      },
    ]);
    expect(session.editedFile()).toEqual({ refused: STALE_EDITS_TEXT });
    expect(session.recordEdit(intro, { text: "ещё" })).toBe(false);
    expect(t.toasts.texts).toContain(STALE_EDITS_TEXT);
    // The edits keep the send locked until they are cancelled.
    await session.send("Ещё правка");
    expect(t.toasts.texts).toContain(UNSAVED_SEND);
    session.cancelEdits();
    expect(session.hasEdits()).toBe(false);
    expect(await edits()).toEqual([]);
    session.dispose();
  });
});

describe("edits and versions", () => {
  test("viewing an older version leaves edit mode and the files view; an edit there records nothing", async () => {
    const { session } = await opened([PAGE_ONE, PAGE_TWO]);
    session.enterEditMode();
    await session.setCodeView(false);
    const first = siteVersions(session.get.messages)[0].idx;
    session.view(first);
    expect(session.get).toMatchObject({ viewed: first, editMode: false, codeView: false });
    expect(session.files().shown.get("index.html")!.content).toBe(PAGE_ONE);
    session.enterEditMode();
    expect(session.get.editMode).toBe(false);
    expect(session.recordEdit(numberOf(session, "h1"), { text: "Чужое" })).toBe(false);
    expect(session.editedFile()).toBeNull();
    session.view(null);
    expect(session.files().shown.get("index.html")!.content).toBe(PAGE_TWO);
    expect(await edits()).toEqual([]);
    session.dispose();
  });

  test("a version cannot be viewed over unsaved edits; leaving edit mode with them asks first", async () => {
    const { session } = await opened([PAGE_ONE, PAGE_TWO]);
    session.enterEditMode();
    session.recordEdit(numberOf(session, "h1"), { text: "Кафе «Утро»" });
    session.view(siteVersions(session.get.messages)[0].idx);
    expect(session.get.viewed).toBeNull();
    expect(t.toasts.texts).toContain(UNSAVED_VIEW);
    const before = session.get.version;
    // The browser build's confirm stands in for the program's dialog.
    const asked: string[] = [];
    const confirm = vi.spyOn(window, "confirm").mockImplementation((q) => (asked.push(String(q)), true));
    expect(await session.setCodeView(true)).toBeUndefined();
    confirm.mockRestore();
    expect(asked).toEqual([LEAVE_EDIT_QUESTION]);
    expect(session.get).toMatchObject({ codeView: true, editMode: false, edits: null });
    // Dropped edits are a change of the files shown: the counter the panels read moves.
    expect(session.get.version).toBe(before + 1);
    session.dispose();
  });
});
