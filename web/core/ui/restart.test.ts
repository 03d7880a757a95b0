import { afterEach, describe, expect, test } from "vitest";
import { markLiveFrame, restartText, takeRestart } from "./restart";

afterEach(() => {
  sessionStorage.clear();
  history.replaceState(null, "", "/");
});

describe("the notice after the program reloaded the window", () => {
  test("names the frame shown last, once, and takes the mark out of the address", () => {
    const unmarkView = markLiveFrame("«Просмотр»");
    markLiveFrame("Артефакт «Часы»");
    unmarkView();
    markLiveFrame("«Просмотр»");
    history.replaceState(null, "", "/index.html?chat=7&restarted=hung#code");
    const info = takeRestart();
    expect(info).toEqual({ reason: "hung", what: "«Просмотр»" });
    expect(location.pathname + location.search + location.hash).toBe("/index.html?chat=7#code");
    expect(restartText(info!)).toBe(
      "«Просмотр» не отвечает: код в нём не возвращает управление. Он остановлен, и окно перезагружено. " +
        "Черновики, чаты и файлы на месте.",
    );
    expect(takeRestart()).toBeNull();
  });

  test.each([
    ["/?restarted=crash", { reason: "crash", what: null }],
    ["/?restarted=hung", { reason: "hung", what: null }],
    ["/?restarted=other", null],
    ["/", null],
  ])("%s gives %o", (address, expected) => {
    history.replaceState(null, "", address);
    expect(takeRestart()).toEqual(expected);
  });

  test("a frame that is no longer shown is not named", () => {
    markLiveFrame("Предпросмотр сайта")();
    history.replaceState(null, "", "/?restarted=hung");
    const info = takeRestart()!;
    expect(info.what).toBeNull();
    expect(restartText(info)).toMatch(/^Страница окна не отвечает/);
  });
});
