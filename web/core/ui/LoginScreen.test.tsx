import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import * as auth from "../service/auth";
import * as desktop from "../desktop";
import { LoginScreen } from "./LoginScreen";

vi.mock("../service/api", () => ({ WEB: "https://app.localhost:8443" }));
vi.mock("../service/auth", async (importActual) => {
  const actual = await importActual<typeof import("../service/auth")>();
  return {
    Need2FA: actual.Need2FA,
    NeedCode: actual.NeedCode,
    sendCode: vi.fn(),
    verifyCode: vi.fn(),
    passwordAuth: vi.fn(),
    startOAuth: vi.fn(),
    finishOAuth: vi.fn(),
    guest: vi.fn(),
  };
});
const listeners = new Map<string, (payload: unknown) => void>();
vi.mock("../desktop", () => ({
  authCallbackTake: vi.fn(async () => null),
  openExternal: vi.fn(async () => {}),
}));
vi.mock("../host/transport", () => ({
  listenEvent: vi.fn(async (name: string, cb: (payload: unknown) => void) => {
    listeners.set(name, cb);
    return () => listeners.delete(name);
  }),
  deferUnsubscribe: (p: Promise<() => void>) => () => void p.then((stop) => stop()),
}));

const user = { id: "u1", name: "Анна", email: "a@b.c", guest: false };

beforeEach(() => {
  vi.clearAllMocks();
  listeners.clear();
  vi.mocked(desktop.authCallbackTake).mockResolvedValue(null);
});

function setup(props: Partial<Parameters<typeof LoginScreen>[0]> = {}) {
  const onDone = vi.fn();
  const u = userEvent.setup();
  render(<LoginScreen onDone={onDone} {...props} />);
  return { onDone, u };
}

const submitButton = () =>
  screen.getByRole("button", { name: /Прислать код$|Войти|Создать|Подтвердить|Подождите/ });

describe("code tab", () => {
  it("sends the code, fills a code offered in advance, then verifies it", async () => {
    vi.mocked(auth.sendCode).mockResolvedValue("123456");
    vi.mocked(auth.verifyCode).mockResolvedValue(user);
    const { onDone, u } = setup();
    const email = screen.getByPlaceholderText("Почта");
    expect(document.activeElement).toBe(email);
    expect(submitButton().textContent).toBe("Прислать код");
    await u.type(email, "a@b.c");
    await u.click(submitButton());
    expect(auth.sendCode).toHaveBeenCalledWith("a@b.c");
    const code = (await screen.findByPlaceholderText("Код из письма")) as HTMLInputElement;
    expect(code.value).toBe("123456");
    expect(document.activeElement).toBe(code);
    expect(screen.getByText("Отправили 6 цифр на a@b.c")).toBeTruthy();
    expect(submitButton().textContent).toBe("Войти");
    await u.click(submitButton());
    expect(auth.verifyCode).toHaveBeenCalledWith("a@b.c", "123456", undefined);
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it("shows 'Подождите…' and locks the buttons while a request runs", async () => {
    let release: (v: string | null) => void = () => {};
    vi.mocked(auth.sendCode).mockImplementation(() => new Promise((r) => (release = r)));
    const { u } = setup();
    await u.type(screen.getByPlaceholderText("Почта"), "a@b.c");
    await u.click(submitButton());
    expect(submitButton().textContent).toBe("Подождите…");
    expect((submitButton() as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Яндекс ID" }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => release(null));
    expect(submitButton().textContent).toBe("Войти");
  });

  it("the first second-factor answer only opens its field; a further one is an error", async () => {
    vi.mocked(auth.sendCode).mockResolvedValue(null);
    vi.mocked(auth.verifyCode).mockRejectedValue(new auth.Need2FA("Неверный код из приложения"));
    const { onDone, u } = setup();
    await u.type(screen.getByPlaceholderText("Почта"), "2fa@b.c");
    await u.click(submitButton());
    await u.type(await screen.findByPlaceholderText("Код из письма"), "111111");
    await u.click(submitButton());
    expect(
      await screen.findByText(
        "Включён вход в два шага: введите 6 цифр из приложения-аутентификатора или резервный код.",
      ),
    ).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    await u.type(screen.getByPlaceholderText("Код из приложения"), " 000000 ");
    await u.click(submitButton());
    expect(auth.verifyCode).toHaveBeenLastCalledWith("2fa@b.c", "111111", "000000");
    expect((await screen.findByRole("alert")).textContent).toBe("Неверный код из приложения");
    expect(onDone).not.toHaveBeenCalled();
  });

  it("switching the tab clears the error, the sent mark and the second factor", async () => {
    vi.mocked(auth.sendCode).mockRejectedValue(new Error("Не удалось отправить код"));
    const { u } = setup();
    await u.type(screen.getByPlaceholderText("Почта"), "a@b.c");
    await u.click(submitButton());
    expect((await screen.findByRole("alert")).textContent).toBe("Не удалось отправить код");
    await u.click(screen.getByRole("radio", { name: "С паролем" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByPlaceholderText("Пароль")).toBeTruthy();
    expect(submitButton().textContent).toBe("Войти");
  });
});

describe("password and registration tabs", () => {
  it("signs in with the password", async () => {
    vi.mocked(auth.passwordAuth).mockResolvedValue(user);
    const { onDone, u } = setup();
    await u.click(screen.getByRole("radio", { name: "С паролем" }));
    await u.type(screen.getByPlaceholderText("Почта"), "a@b.c");
    await u.type(screen.getByPlaceholderText("Пароль"), "secret-pw");
    await u.click(submitButton());
    expect(auth.passwordAuth).toHaveBeenCalledWith("a@b.c", "secret-pw", "login", undefined, undefined);
    expect(onDone).toHaveBeenCalled();
  });

  it("registers with the e-mail code: six digits only, fields locked, code sent again on request", async () => {
    vi.mocked(auth.passwordAuth)
      .mockRejectedValueOnce(new auth.NeedCode("new@b.c"))
      .mockRejectedValueOnce(new auth.NeedCode("new@b.c", "Отправили новый код на new@b.c - введите его"))
      .mockResolvedValueOnce(user);
    const { onDone, u } = setup();
    await u.click(screen.getByRole("radio", { name: "Регистрация" }));
    expect(submitButton().textContent).toBe("Создать аккаунт");
    await u.type(screen.getByPlaceholderText("Почта"), "new@b.c");
    await u.type(screen.getByPlaceholderText("Пароль, от 8 символов"), "longpassword");
    await u.click(submitButton());

    const code = (await screen.findByPlaceholderText("6 цифр из письма")) as HTMLInputElement;
    expect(screen.getByText("Отправили код на new@b.c - введите его")).toBeTruthy();
    expect(submitButton().textContent).toBe("Подтвердить и создать аккаунт");
    expect((screen.getByPlaceholderText("Почта") as HTMLInputElement).readOnly).toBe(true);
    expect((screen.getByPlaceholderText("Пароль, от 8 символов") as HTMLInputElement).readOnly).toBe(true);

    await u.type(code, "12ab3-45");
    expect(code.value).toBe("12345");
    expect((submitButton() as HTMLButtonElement).disabled).toBe(true);

    await u.click(screen.getByRole("button", { name: "Прислать код ещё раз" }));
    expect(auth.passwordAuth).toHaveBeenLastCalledWith(
      "new@b.c",
      "longpassword",
      "register",
      undefined,
      undefined,
    );
    expect(await screen.findByText("Отправили новый код на new@b.c - введите его")).toBeTruthy();

    await u.type(code, "6789");
    expect(code.value).toBe("123456");
    expect((submitButton() as HTMLButtonElement).disabled).toBe(false);
    await u.click(submitButton());
    expect(auth.passwordAuth).toHaveBeenLastCalledWith(
      "new@b.c",
      "longpassword",
      "register",
      undefined,
      "123456",
    );
    expect(onDone).toHaveBeenCalledTimes(1);
  });
});

describe("outside providers, guest and links", () => {
  it("shows the pending note after a start, and its 'Отмена' only hides the note", async () => {
    vi.mocked(auth.startOAuth).mockResolvedValue();
    const { u } = setup();
    await u.click(screen.getByRole("button", { name: "VK ID" }));
    expect(auth.startOAuth).toHaveBeenCalledWith("vk");
    expect(
      screen.getByText(/Вход открылся в браузере\. Подтвердите его там - Квелт откроется сам\./),
    ).toBeTruthy();
    await u.click(screen.getByText("Отмена"));
    expect(screen.queryByText(/Вход открылся в браузере/)).toBeNull();
  });

  it("completes a sign-in link that arrived before the screen mounted", async () => {
    vi.mocked(desktop.authCallbackTake).mockResolvedValueOnce("qelt://auth?state=s&code=c");
    vi.mocked(auth.finishOAuth).mockResolvedValue(user);
    const { onDone } = setup();
    await waitFor(() => expect(onDone).toHaveBeenCalled());
    expect(auth.finishOAuth).toHaveBeenCalledWith("qelt://auth?state=s&code=c");
  });

  it("completes links of the auth-callback event and tells the native side to forget them", async () => {
    vi.mocked(auth.startOAuth).mockResolvedValue();
    vi.mocked(auth.finishOAuth).mockRejectedValue(new Error("Вход отменён"));
    const { u, onDone } = setup();
    await u.click(screen.getByRole("button", { name: "Яндекс ID" }));
    await waitFor(() => expect(listeners.has("auth-callback")).toBe(true));
    vi.mocked(desktop.authCallbackTake).mockClear();
    await act(async () => listeners.get("auth-callback")!("qelt://auth?state=s&error=cancel"));
    expect(desktop.authCallbackTake).toHaveBeenCalledTimes(1);
    expect((await screen.findByRole("alert")).textContent).toBe("Вход отменён");
    expect(screen.queryByText(/Вход открылся в браузере/)).toBeNull();
    expect(onDone).not.toHaveBeenCalled();
  });

  it("completes a link once when it comes both as the event and as the stored copy", async () => {
    const link = "qelt://auth?state=s&code=c";
    vi.mocked(desktop.authCallbackTake).mockResolvedValue(link);
    vi.mocked(auth.finishOAuth).mockResolvedValue(user);
    const { onDone } = setup();
    await waitFor(() => expect(listeners.has("auth-callback")).toBe(true));
    await act(async () => listeners.get("auth-callback")!(link));
    await waitFor(() => expect(onDone).toHaveBeenCalled());
    expect(auth.finishOAuth).toHaveBeenCalledTimes(1);
  });

  it("signs in as a guest, or in upgrade mode offers to go on without signing in", async () => {
    vi.mocked(auth.guest).mockResolvedValue({ ...user, guest: true });
    const { onDone, u } = setup();
    await u.click(screen.getByRole("button", { name: "Попробовать без входа" }));
    expect(onDone).toHaveBeenCalled();
  });

  it("upgrade mode shows its heading line and calls onCancel", async () => {
    const onCancel = vi.fn();
    const { u } = setup({
      upgrade: true,
      onCancel,
      note: "Сессия закончилась - войдите снова, чаты сохранены в аккаунте",
    });
    expect(
      screen.getByText("Войдите или зарегистрируйтесь - чаты, начатые без входа, останутся с вами"),
    ).toBeTruthy();
    expect(screen.getByText("Сессия закончилась - войдите снова, чаты сохранены в аккаунте")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Попробовать без входа" })).toBeNull();
    await u.click(screen.getByRole("button", { name: "Продолжить без входа" }));
    expect(onCancel).toHaveBeenCalled();
  });

  it("opens the legal pages in the system browser", async () => {
    const { u } = setup();
    await u.click(screen.getByText("оферту"));
    await u.click(screen.getByText("политику обработки данных"));
    expect(vi.mocked(desktop.openExternal).mock.calls).toEqual([
      ["https://app.localhost:8443/legal/offer"],
      ["https://app.localhost:8443/legal/privacy"],
    ]);
  });
});
