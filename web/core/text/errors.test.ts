import { errorCategory, errorDetail, errorHeading, isAbort, userText } from "./errors";
import { ApiError, NoConnectionError } from "../service/api";
import { showToast } from "../events";

describe("errorCategory and errorHeading", () => {
  it.each([
    ["Rate limit exceeded", "busy", "Модель сейчас перегружена"],
    ["rate_limit", "busy", "Модель сейчас перегружена"],
    ["maximum context length", "long", "Слишком длинный разговор"],
    ["", "other", "Модель не ответила"],
    ["fetch failed", "net", "Связь прервалась"],
    ["Связь прервалась", "net", "Связь прервалась"],
    ["upstream 503", "busy", "Модель сейчас перегружена"],
    ["Модель не успела ответить", "busy", "Модель сейчас перегружена"],
    ["blocked by safety filter", "policy", "Модель отказалась отвечать"],
    ["Генерация остановлена", "stop", "Ответ остановлен"],
    ["something odd", "other", "Модель не ответила"],
    // The first rule wins: a network word beats a later busy word.
    ["network timeout", "net", "Связь прервалась"],
  ])("%j is %s", (text, category, heading) => {
    expect(errorCategory(text)).toBe(category);
    expect(errorHeading(text)).toBe(heading);
  });
});

describe("errorDetail", () => {
  it.each([
    ["  Модель занята другим запросом  ", "Модель занята другим запросом"],
    // A Russian text that quotes a raw reply is technical: the category text is shown instead.
    [
      'Провайдер ответил {"error":"overloaded"}',
      "Такое бывает в часы пик. Повторите через минуту или спросите другую модель.",
    ],
    ["Ошибка 502", "Такое бывает в часы пик. Повторите через минуту или спросите другую модель."],
    [
      "Ответ: status 400",
      "Повторите запрос - обычно со второго раза получается. Или спросите другую модель.",
    ],
    ["Сбой: undefined", "Повторите запрос - обычно со второго раза получается. Или спросите другую модель."],
    [
      "context too long",
      "Модель не вместила всю переписку. Начните новый чат или выберите модель с большим окном.",
    ],
    ["offline", "Ответ мог сохраниться на сервере. Повторите или откройте чат заново."],
    ["policy", "Попробуйте переформулировать вопрос или спросите другую модель."],
    ["stopped", "Повторите запрос - обычно со второго раза получается. Или спросите другую модель."],
    ["", "Повторите запрос - обычно со второго раза получается. Или спросите другую модель."],
  ])("%j gives %j", (text, detail) => {
    expect(errorDetail(text)).toBe(detail);
  });

  it("keeps a Russian text with a number that is no status", () => {
    expect(errorDetail("Лимит 1200 символов")).toBe("Лимит 1200 символов");
  });
});

describe("userText", () => {
  it.each<[unknown, string]>([
    ["Нет связи с сервером - загрузка прервалась", "Нет связи с сервером - загрузка прервалась"],
    ["error sending request for url (https://x)", "Нет связи с сервером - проверьте интернет"],
    ["Ошибка 502", "Сервер не ответил - попробуйте ещё раз"],
    ["504", "Сервер не ответил - попробуйте ещё раз"],
    ["Download request failed with status: 404", "Сервер не ответил - попробуйте ещё раз"],
    ["cancelled", "Отменено"],
    ["AbortError: The user aborted a request.", "Отменено"],
    ["", "Что-то пошло не так - попробуйте ещё раз"],
    ["   ", "Что-то пошло не так - попробуйте ещё раз"],
    ["forbidden path: /etc/passwd", "Нет доступа к этому файлу или папке"],
    ["EACCES: permission denied", "Нет доступа к этому файлу или папке"],
    ["ENOENT: no such file or directory", "Файл не найден - возможно, его переместили или удалили"],
    ["ENOSPC", "На диске не хватает места"],
    ["clipboard is unavailable", "Буфер обмена недоступен"],
    [
      "NotAllowedError: denied by the user",
      "Нет доступа к микрофону - разрешите его приложению Квелт в системных настройках",
    ],
    ["weird thing", "Что-то пошло не так - попробуйте ещё раз"],
    [new Error("Неверный код"), "Неверный код"],
    [new TypeError("Failed to fetch: network"), "Нет связи с сервером - проверьте интернет"],
    [null, "Что-то пошло не так - попробуйте ещё раз"],
    [undefined, "Что-то пошло не так - попробуйте ещё раз"],
    [{ code: 5 }, "Что-то пошло не так - попробуйте ещё раз"],
    [{ message: 42 }, "Что-то пошло не так - попробуйте ещё раз"],
  ])("%j gives %j", (error, text) => {
    expect(userText(error)).toBe(text);
  });

  it("never throws, even for a value whose message getter throws", () => {
    const nasty = {
      get message(): string {
        throw new Error("boom");
      },
    };
    expect(userText(nasty)).toBe("Что-то пошло не так - попробуйте ещё раз");
  });
});

describe("userText of transport errors", () => {
  it.each<[string, unknown, string]>([
    ["no connection", new NoConnectionError(), "Нет связи с сервером - проверьте интернет"],
    [
      "Chromium's failed fetch",
      new TypeError("Failed to fetch"),
      "Нет связи с сервером - проверьте интернет",
    ],
    ["WebKit's failed fetch", new TypeError("Load failed"), "Нет связи с сервером - проверьте интернет"],
    ["a refusal with its own text", new ApiError("Недостаточно средств", 402), "Недостаточно средств"],
    [
      "a refusal in English",
      new ApiError("Internal Server Error", 500),
      "Сервер не ответил - попробуйте ещё раз",
    ],
    ["the client's bare status", new ApiError("Ошибка 502", 502), "Сервер не ответил - попробуйте ещё раз"],
    ["not found", new ApiError("not found", 404), "Не найдено - возможно, это уже удалили"],
    ["forbidden", new ApiError("", 403), "Нет доступа"],
    ["too many", new ApiError("Too Many Requests", 429), "Слишком много запросов - подождите немного"],
  ])("%s", (_name, error, text) => {
    expect(userText(error)).toBe(text);
  });
});

describe("isAbort", () => {
  it("tells a cancelled request from a failure", () => {
    const aborted = new AbortController();
    aborted.abort();
    expect(isAbort(new DOMException("x", "AbortError"))).toBe(true);
    expect(isAbort(new Error("network"), aborted.signal)).toBe(true);
    expect(isAbort(new NoConnectionError(), new AbortController().signal)).toBe(false);
    expect(isAbort(new ApiError("Ошибка 500", 500))).toBe(false);
    expect(isAbort("AbortError")).toBe(false);
  });
});

describe("showToast", () => {
  it("dispatches the page event toast with the value as its detail", () => {
    const seen: unknown[] = [];
    const onToast = (e: Event) => seen.push((e as CustomEvent).detail);
    window.addEventListener("toast", onToast);
    const error = new Error("x");
    showToast("Готово");
    showToast(error);
    window.removeEventListener("toast", onToast);
    expect(seen).toEqual(["Готово", error]);
  });
});
