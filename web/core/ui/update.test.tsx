import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import {
  LATER_KEY,
  checkForUpdate,
  compareVersions,
  configureUpdates,
  getUpdateState,
  pendingUpdate,
  progressOf,
  progressText,
  updateErrorText,
  type UpdateDeps,
} from "./update";
import { UpdateCheckRow, UpdaterBanner } from "./UpdaterBanner";

/** The desktop side of the flow, as the native commands answer it. */
function desktop(over: Partial<UpdateDeps> = {}) {
  const log: string[] = [];
  let channel: ((m: unknown) => void) | null = null;
  let finishInstall: ((e?: Error) => void) | null = null;
  const deps: Partial<UpdateDeps> = {
    desktop: true,
    check: vi.fn(async () => ({ version: "9.9.9", notes: "  Быстрее  " })),
    install: (onMessage) =>
      new Promise<void>((ok, fail) => {
        channel = onMessage;
        finishInstall = (e) => (e ? fail(e) : ok());
      }),
    cancel: vi.fn(async () => finishInstall?.(new Error("cancelled"))),
    log: (line) => log.push(line),
    runningVersion: async () => "1.2.0",
    ...over,
  };
  configureUpdates(deps);
  return {
    deps,
    log,
    send: (m: unknown) => act(() => channel?.(m)),
    fail: (message: string) => act(async () => finishInstall?.(new Error(message))),
  };
}

afterEach(() => configureUpdates(null));

describe("texts", () => {
  test.each([
    ["error sending request for url (https://x)", "Нет связи с сервером - проверьте интернет"],
    ["operation timed out", "Нет связи с сервером - проверьте интернет"],
    ["Timeout was reached", "Нет связи с сервером - проверьте интернет"],
    ["deadline has elapsed while connecting", "Нет связи с сервером - проверьте интернет"],
    [
      "Permission denied (os error 13)",
      "нет прав на замену приложения. Переустановите Квелт с сайта или запустите от имени владельца",
    ],
    [
      "EACCES",
      "нет прав на замену приложения. Переустановите Квелт с сайта или запустите от имени владельца",
    ],
    ["bad Signature", "подпись обновления не прошла проверку. Скачайте Квелт с сайта qelt.ai"],
    ["deadline exceeded", "сервер обновлений не ответил за 30 секунд - попробуйте позже"],
    ["Обновление не найдено - проверьте ещё раз", "Обновление не найдено - проверьте ещё раз"],
    ["", "неизвестная ошибка"],
  ])("%j reads %j", (message, text) => {
    expect(updateErrorText(new Error(message))).toBe(text);
  });

  test.each([
    [{ installing: true }, "Устанавливаем, приложение перезапустится"],
    [{ got: 13_107_200, total: null }, "Скачиваем… 12,5 МБ"],
    [{ got: 50, total: 100 }, "Скачиваем… 50%"],
    [{ got: 999, total: 1000 }, "Скачиваем… 99%"],
    [{}, "Скачиваем… 0,0 МБ"],
  ])("progress %o reads %j", (message, text) => {
    expect(progressText(progressOf(message))).toBe(text);
  });

  test.each([
    ["9.9.9", "1.2.0", 1],
    ["1.2.0", "1.2.0", 0],
    ["1.10.0", "1.9.3", 1],
    ["1.2.0-beta", "1.2.0", -1],
    ["v2.0", "1.99.99", 1],
  ])("%s against %s is %i", (a, b, sign) => {
    expect(compareVersions(a, b)).toBe(sign);
  });
});

describe("checks", () => {
  test("two requests while a check runs share it; a manual one that finds nothing says so", async () => {
    const d = desktop({ check: vi.fn(async () => null) });
    await Promise.all([checkForUpdate(false), checkForUpdate(true)]);
    expect(d.deps.check).toHaveBeenCalledTimes(1);
    expect(getUpdateState()).toEqual({ kind: "idle" });
    await checkForUpdate(true);
    expect(getUpdateState()).toEqual({ kind: "latest" });
  });

  test("only a version above the running one is offered, with its notes trimmed", async () => {
    desktop({ check: async () => ({ version: "1.2.0", notes: "" }) });
    await checkForUpdate(true);
    expect(getUpdateState()).toEqual({ kind: "latest" });
    expect(pendingUpdate()).toBeNull();
    desktop();
    await checkForUpdate(false);
    expect(getUpdateState()).toEqual({ kind: "found", version: "9.9.9" });
    expect(pendingUpdate()?.notes).toBe("Быстрее");
  });

  test("a postponed version stays hidden from automatic checks; a manual check forgets the postponement", async () => {
    desktop();
    sessionStorage.setItem(LATER_KEY, "9.9.9");
    await checkForUpdate(false);
    expect(getUpdateState()).toEqual({ kind: "idle" });
    await checkForUpdate(true);
    expect(getUpdateState()).toEqual({ kind: "found", version: "9.9.9" });
    expect(sessionStorage.getItem(LATER_KEY)).toBeNull();
  });

  test("failures: automatic ones are only logged, manual ones show the mapped text", async () => {
    const d = desktop({ check: async () => Promise.reject(new Error("connection refused")) });
    await checkForUpdate(false);
    expect(getUpdateState()).toEqual({ kind: "idle" });
    await checkForUpdate(true);
    expect(getUpdateState()).toEqual({ kind: "error", message: "Нет связи с сервером - проверьте интернет" });
    expect(d.log).toEqual([
      "update check failed: connection refused",
      "update check failed: connection refused",
    ]);
  });

  test("outside the desktop shell there is nothing to check, and the settings row says so", async () => {
    configureUpdates({ desktop: false, check: vi.fn() });
    await checkForUpdate(true);
    expect(getUpdateState()).toEqual({ kind: "browser" });
    render(<UpdateCheckRow />);
    expect(screen.getByText("Обновления проверяются в приложении")).toBeTruthy();
  });
});

describe("banner", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const after = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

  test("the offer shows 4 s after the banner appears and downloads with progress; installing hides Отменить", async () => {
    const d = desktop();
    render(<UpdaterBanner />);
    await after(3_900);
    expect(screen.queryByRole("status")).toBeNull();
    await after(200);
    expect(screen.getByText("Доступна версия 9.9.9")).toBeTruthy();
    expect(screen.getByText("Быстрее")).toBeTruthy();

    await act(async () => screen.getByRole("button", { name: "Обновить" }).click());
    expect(getUpdateState()).toEqual({ kind: "loading", version: "9.9.9" });
    d.send({ got: 512 * 1024, total: null });
    expect(screen.getByText("Скачиваем… 0,5 МБ")).toBeTruthy();
    expect(document.querySelector(".ub-bar.indeterminate")).toBeTruthy();
    d.send({ got: 100, total: 100 });
    expect(screen.getByText("Скачиваем… 99%")).toBeTruthy();
    d.send({ installing: true });
    expect(screen.getByText("Устанавливаем, приложение перезапустится")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Отменить" })).toBeNull();
    expect(d.log).toEqual(["update: download 9.9.9"]);
  });

  test("cancelling returns to the offer without an error and logs it; a failure offers Ещё раз", async () => {
    const d = desktop();
    render(<UpdaterBanner />);
    await after(4_000);
    await act(async () => screen.getByRole("button", { name: "Обновить" }).click());
    await act(async () => screen.getByRole("button", { name: "Отменить" }).click());
    expect(screen.getByRole("button", { name: "Обновить" })).toBeTruthy();
    expect(document.querySelector(".ub-line .err")).toBeNull();
    expect(d.log).toContain("update: cancelled");

    await act(async () => screen.getByRole("button", { name: "Обновить" }).click());
    await d.fail("bad signature");
    expect(screen.getByText(/Не получилось обновиться: подпись обновления не прошла проверку/)).toBeTruthy();
    expect(screen.getByRole("button", { name: "Ещё раз" })).toBeTruthy();
    expect(getUpdateState()).toEqual({ kind: "found", version: "9.9.9" });
  });

  test("Напомнить позже hides the offer for this session; the 6-hourly check keeps it hidden", async () => {
    const d = desktop();
    render(<UpdaterBanner />);
    await after(4_000);
    await act(async () => screen.getByRole("button", { name: "Напомнить позже" }).click());
    expect(screen.queryByRole("status")).toBeNull();
    expect(sessionStorage.getItem(LATER_KEY)).toBe("9.9.9");
    await after(21_600_000);
    expect(d.deps.check).toHaveBeenCalledTimes(2);
    expect(screen.queryByRole("status")).toBeNull();
  });
});
