// What the code workspace's browser specs share: a project seeded as one answer with a fenced block
// per file, opened from the history of a signed-in page.
import { control, newPage, origin, pagesOrigin } from "./lib.mjs";

/** An answer that carries the files, each in a block named by its path. */
export const projectAnswer = (files) =>
  "Файлы.\n\n" +
  Object.entries(files)
    .map(
      ([path, text]) =>
        "```" + path.split(".").pop() + " " + path + "\n" + text + "\n```",
    )
    .join("\n\n");

/**
 * Seeds a code chat whose answer holds the files, signs a new page in, and opens the project from
 * the history. `prepare(page)` runs before the page loads (a clock, a request listener, routes).
 * `desktopOrigin` opens the pages on their own origin with the fake shell, signed in by its token.
 */
export async function openCodeProject(
  browser,
  title,
  files,
  prepare,
  { desktopOrigin = false } = {},
) {
  const user = await control.request("POST", "/__standin/seed", {
    email: "anna@example.org",
    chats: [
      { title, kind: "code", messages: ["Сделай файлы", projectAnswer(files)] },
    ],
  });
  const page = await newPage(browser, { desktopOrigin });
  await page.setViewportSize({ width: 1280, height: 800 });
  if (desktopOrigin)
    await page.context().addInitScript({
      content: `window.__fakeHost.handlers.token_get = () => ${JSON.stringify(user.token)};`,
    });
  else
    await page
      .context()
      .addCookies([{ name: "qelt_s", value: user.cookie, url: origin }]);
  await prepare?.(page);
  await page.goto((desktopOrigin ? pagesOrigin : origin) + "/");
  await page
    .getByRole("navigation", { name: "Разделы" })
    .getByRole("button", { name: "Код" })
    .click();
  await page.getByRole("button", { name: "История" }).click();
  await page
    .getByRole("dialog", { name: "История" })
    .getByRole("button", { name: new RegExp(title) })
    .click();
  const first = Object.keys(files).sort()[0];
  await page.locator(`.ide-tree button[title="${first}"]`).waitFor();
  return page;
}

/** Opens a file, runs it and waits for an output line matching `until`; returns every output line. */
export async function runFile(page, path, until, timeout = 30_000) {
  await page.locator(`.ide-tree button[title="${path}"]`).click();
  await page
    .locator(".ide-crumbs", { hasText: path.split("/").pop() })
    .waitFor();
  await page.getByRole("button", { name: "▶ Запустить" }).click();
  await page
    .locator(".ide-output-body > div", { hasText: until })
    .first()
    .waitFor({ state: "attached", timeout });
  return page
    .locator(".ide-output-body > div")
    .evaluateAll((els) => els.map((e) => [e.className, e.textContent]));
}
