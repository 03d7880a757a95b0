// Every dialog and menu of the main window by keyboard alone, in Chromium against the stand-in: each
// takes the focus when it opens, keeps Tab inside while it is modal, closes on Escape and gives the
// focus back to the control that opened it.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { control, launchBrowser, signedInPage } from "./lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

/** The focused element: its role or tag, its accessible text, and whether it sits in `selector`. */
const focused = (page, selector = "[role=dialog]") =>
  page.evaluate((inside) => {
    const el = document.activeElement;
    return {
      text: (el?.getAttribute("aria-label") || el?.textContent || "").trim(),
      role: el?.getAttribute("role") || el?.tagName.toLowerCase(),
      inside: !!el?.closest(inside),
    };
  }, selector);

describe("dialogs by keyboard", () => {
  test("the model picker takes the focus, and Escape gives it back to its button", async () => {
    const page = await signedInPage(browser);
    const button = page.locator(".ch-model");
    await button.focus();
    await page.keyboard.press("Enter");
    const picker = page.getByRole("dialog", { name: "Выбор модели" });
    await picker.waitFor();
    assert.equal((await focused(page)).role, "input");
    assert.equal((await focused(page)).inside, true);
    await page.keyboard.press("Escape");
    await picker.waitFor({ state: "detached" });
    assert.equal(
      await button.evaluate((el) => el === document.activeElement),
      true,
    );
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("settings take the focus on the chosen tab, keep Tab inside, walk the tabs by arrows and close on Escape", async () => {
    const page = await signedInPage(browser);
    const opener = page.getByRole("button", { name: "Настройки и аккаунт" });
    await opener.focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: "Настройки" });
    await dialog.waitFor();
    assert.equal(await dialog.getAttribute("aria-modal"), "true");
    assert.deepEqual(await focused(page), {
      text: "Аккаунт",
      role: "tab",
      inside: true,
    });
    // The heading stands outside the tab list: the list holds tabs only.
    const tablist = dialog.getByRole("tablist", { name: "Разделы настроек" });
    assert.equal(await tablist.locator(":scope > :not([role=tab])").count(), 0);

    for (let i = 0; i < 25; i++) {
      await page.keyboard.press(i % 5 === 4 ? "Shift+Tab" : "Tab");
      assert.equal(
        (await focused(page)).inside,
        true,
        `Tab press ${i + 1} left the dialog`,
      );
    }

    await dialog.getByRole("tab", { name: "Аккаунт" }).focus();
    await page.keyboard.press("ArrowDown");
    assert.deepEqual(await focused(page), {
      text: "Память",
      role: "tab",
      inside: true,
    });
    await dialog.getByRole("tab", { name: "Память", selected: true }).waitFor();
    await page.keyboard.press("ArrowDown");
    await dialog
      .getByRole("tab", { name: "Приложение", selected: true })
      .waitFor();
    const theme = dialog.getByRole("radiogroup", { name: "Оформление" });
    await theme.getByRole("radio", { checked: true }).focus();
    await page.keyboard.press("ArrowRight");
    await theme
      .getByRole("radio", { name: "Светлое", checked: true })
      .waitFor();

    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    assert.equal(
      await opener.evaluate((el) => el === document.activeElement),
      true,
    );
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("the palette opens on Ctrl+K with the focus in its field, and Escape gives the focus back", async () => {
    const page = await signedInPage(browser);
    const opener = page.getByRole("button", { name: "Найти чат" });
    await opener.focus();
    await page.keyboard.press("Control+k");
    const palette = page.getByRole("dialog", { name: "Поиск и команды" });
    await palette.waitFor();
    assert.deepEqual(await focused(page), {
      text: "",
      role: "combobox",
      inside: true,
    });
    await page.keyboard.press("Tab");
    assert.equal((await focused(page)).inside, true);
    await page.keyboard.press("Escape");
    await palette.waitFor({ state: "detached" });
    assert.equal(
      await opener.evaluate((el) => el === document.activeElement),
      true,
    );
    await page.context().close();
  });
});

describe("menus by keyboard", () => {
  test("a chat row's menu opens from the keyboard, is walked by arrows, closes on Escape and picks on Enter", async () => {
    const page = await signedInPage(browser, undefined, undefined, {
      chats: [{ kind: "chat", title: "Первый" }],
    });
    const row = page
      .getByRole("complementary", { name: "История чатов" })
      .getByRole("button", { name: "Первый" });
    await row.focus();
    await page.keyboard.press("Shift+F10");
    const menu = page.getByRole("menu");
    await menu.waitFor();
    assert.deepEqual(await focused(page, "[role=menu]"), {
      text: "Закрепить",
      role: "menuitem",
      inside: true,
    });
    await page.keyboard.press("ArrowDown");
    assert.equal((await focused(page, "[role=menu]")).text, "Переименовать");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowUp");
    assert.equal((await focused(page, "[role=menu]")).text, "Удалить");
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });
    assert.equal(
      await row.evaluate((el) => el === document.activeElement),
      true,
    );

    await page.keyboard.press("Shift+F10");
    await menu.waitFor();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await menu.waitFor({ state: "detached" });
    const rename = page.locator(".side-rename");
    await rename.waitFor();
    assert.equal(
      await rename.evaluate((el) => el === document.activeElement),
      true,
    );
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});
