// The sign-in screen the main window shows while no session exists, and the guest's conversion to a full
// account: e-mail code, password, registration with an e-mail code, the second factor, the outside
// providers and the guest account.
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type FormEvent,
  type ReactNode,
  type RefObject,
} from "react";
import { WEB } from "../service/api";
import {
  finishOAuth,
  guest,
  Need2FA,
  NeedCode,
  passwordAuth,
  sendCode,
  startOAuth,
  verifyCode,
  type OAuthProvider,
} from "../service/auth";
import { authCallbackTake, openExternal } from "../desktop";
import { deferUnsubscribe, listenEvent } from "../host/transport";
import { userText } from "../text/errors";
import { Logo } from "./icons";
import { Segmented } from "./kit/Segmented";

// The service's one-line tagline under the heading (product copy).
export const SERVICE_TAGLINE = "Все нейросети в одном окне";
export const LEGAL_OFFER_PATH = "/legal/offer";
export const LEGAL_PRIVACY_PATH = "/legal/privacy";

type Tab = "code" | "login" | "register";

const TABS: readonly (readonly [Tab, string])[] = [
  ["code", "По коду"],
  ["login", "С паролем"],
  ["register", "Регистрация"],
];

const TWO_STEP_TEXT =
  "Включён вход в два шага: введите 6 цифр из приложения-аутентификатора или резервный код.";

// A numeric one-time-code field, named by its placeholder.
function CodeField(props: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  maxLength?: number;
  inputRef?: RefObject<HTMLInputElement | null>;
}) {
  return (
    <input
      ref={props.inputRef}
      inputMode="numeric"
      placeholder={props.label}
      aria-label={props.label}
      autoComplete="one-time-code"
      maxLength={props.maxLength}
      value={props.value}
      onChange={(e) => props.onChange(e.target.value)}
    />
  );
}

// An in-text link that runs an action instead of navigating.
function ActionLink({ onClick, children }: { onClick: () => void; children: ReactNode }) {
  return (
    <a
      href="#"
      onClick={(e) => {
        e.preventDefault();
        onClick();
      }}
    >
      {children}
    </a>
  );
}

export interface LoginScreenProps {
  onDone: () => void;
  note?: string;
  upgrade?: boolean;
  onCancel?: () => void;
}

export function LoginScreen({ onDone, note, upgrade, onCancel }: LoginScreenProps) {
  const [tab, setTab] = useState<Tab>("code");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [mailCode, setMailCode] = useState("");
  const [codeSent, setCodeSent] = useState(false);
  const [otp, setOtp] = useState("");
  const [twoStep, setTwoStep] = useState(false);
  const [regCode, setRegCode] = useState("");
  const [regAwaited, setRegAwaited] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [info, setInfo] = useState("");
  const [oauthPending, setOauthPending] = useState(false);
  const mailCodeRef = useRef<HTMLInputElement>(null);
  const onDoneRef = useRef(onDone);
  onDoneRef.current = onDone;

  useEffect(() => {
    if (codeSent) mailCodeRef.current?.focus();
  }, [codeSent]);

  const switchTab = (next: Tab) => {
    setTab(next);
    setError("");
    setInfo("");
    setCodeSent(false);
    setMailCode("");
    setTwoStep(false);
    setOtp("");
    setRegCode("");
    setRegAwaited(false);
  };

  // Runs one sign-in step: busy while it runs, its failure as the one error line.
  const run = useCallback(async (step: () => Promise<"done" | void>) => {
    setBusy(true);
    setError("");
    try {
      if ((await step()) === "done") onDoneRef.current();
    } catch (e) {
      setError(userText(e));
    } finally {
      setBusy(false);
    }
  }, []);

  // A second factor: the first answer only opens its field; once a code was entered, it is an error.
  const withTwoStep = async (otpSent: string, request: () => Promise<unknown>): Promise<"done" | void> => {
    try {
      await request();
      return "done";
    } catch (e) {
      if (e instanceof Need2FA && !otpSent) {
        setTwoStep(true);
        return;
      }
      throw e;
    }
  };

  const passwordStep = (withCode: boolean) =>
    run(async () => {
      const otpSent = twoStep ? otp.trim() : "";
      const code = withCode && regAwaited ? regCode : undefined;
      try {
        return await withTwoStep(otpSent, () =>
          passwordAuth(
            email,
            password,
            tab === "register" ? "register" : "login",
            otpSent || undefined,
            code,
          ),
        );
      } catch (e) {
        if (!(e instanceof NeedCode)) throw e;
        setRegAwaited(true);
        setInfo(e.message);
      }
    });

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    if (tab !== "code") {
      void passwordStep(true);
      return;
    }
    if (!codeSent) {
      void run(async () => {
        const devCode = await sendCode(email);
        setCodeSent(true);
        setInfo(`Отправили 6 цифр на ${email}`);
        if (devCode) setMailCode(devCode);
      });
      return;
    }
    void run(async () => {
      const otpSent = twoStep ? otp.trim() : "";
      return withTwoStep(otpSent, () => verifyCode(email, mailCode.trim(), otpSent || undefined));
    });
  };

  // Each link is completed once, however it reached the page.
  const completed = useRef(new Set<string>());
  const complete = useCallback(
    (url: string) => {
      if (completed.current.has(url)) return;
      completed.current.add(url);
      setOauthPending(false);
      void run(async () => {
        await finishOAuth(url);
        return "done";
      });
    },
    [run],
  );

  // Links come as the desktop event, after which the native side forgets its stored copy; a link that
  // arrived before the page listened is taken once the listener is in place, so none falls between.
  useEffect(() => {
    let live = true;
    const subscribed = listenEvent("auth-callback", (payload: unknown) => {
      void authCallbackTake();
      if (live && typeof payload === "string" && payload) complete(payload);
    });
    const stop = deferUnsubscribe(subscribed);
    void subscribed
      .catch(() => {})
      .then(() => authCallbackTake())
      .then((url) => {
        if (live && url) complete(url);
      });
    return () => {
      live = false;
      stop();
    };
  }, [complete]);

  const provider = (p: OAuthProvider) =>
    run(async () => {
      await startOAuth(p);
      setOauthPending(true);
    });

  const openLegal = (path: string) => void Promise.resolve(openExternal(WEB + path)).catch(() => {});

  const registering = tab === "register";
  const submitText = busy
    ? "Подождите…"
    : registering && regAwaited
      ? "Подтвердить и создать аккаунт"
      : registering
        ? "Создать аккаунт"
        : tab === "login" || codeSent
          ? "Войти"
          : "Прислать код";
  const submitDisabled = busy || (regAwaited && regCode.length < 6);

  return (
    <div className="login" data-drag-region="">
      <div className="login-card">
        {note && <p className="login-note">{note}</p>}
        <div className="login-logo">
          <Logo height={40} />
        </div>
        <h1>Квелт</h1>
        <p className="login-sub">
          {upgrade
            ? "Войдите или зарегистрируйтесь - чаты, начатые без входа, останутся с вами"
            : SERVICE_TAGLINE}
        </p>
        <Segmented label="Способ входа" options={TABS} value={tab} onChange={switchTab} disabled={busy} />
        <form onSubmit={submit} noValidate={false}>
          <input
            type="email"
            required
            placeholder="Почта"
            aria-label="Почта"
            autoFocus
            autoComplete="email"
            value={email}
            readOnly={regAwaited}
            onChange={(e) => setEmail(e.target.value)}
          />
          {tab !== "code" && (
            <input
              type="password"
              required
              placeholder={registering ? "Пароль, от 8 символов" : "Пароль"}
              aria-label="Пароль"
              autoComplete={registering ? "new-password" : "current-password"}
              value={password}
              readOnly={regAwaited}
              onChange={(e) => setPassword(e.target.value)}
            />
          )}
          {tab === "code" && codeSent && (
            <CodeField inputRef={mailCodeRef} label="Код из письма" value={mailCode} onChange={setMailCode} />
          )}
          {registering && regAwaited && (
            <CodeField
              label="6 цифр из письма"
              maxLength={6}
              value={regCode}
              onChange={(v) => setRegCode(v.replace(/\D/g, "").slice(0, 6))}
            />
          )}
          {twoStep && (
            <>
              <p className="login-2fa">{TWO_STEP_TEXT}</p>
              <CodeField label="Код из приложения" value={otp} onChange={setOtp} />
            </>
          )}
          {error ? (
            <p className="login-error err" role="alert">
              {error}
            </p>
          ) : (
            info && <p className="login-info">{info}</p>
          )}
          <button type="submit" className="primary" disabled={submitDisabled}>
            {submitText}
          </button>
          {registering && regAwaited && (
            <button type="button" className="link" disabled={busy} onClick={() => void passwordStep(false)}>
              Прислать код ещё раз
            </button>
          )}
        </form>
        <div className="login-divider">или</div>
        <div className="login-providers">
          <button type="button" disabled={busy} onClick={() => void provider("yandex")}>
            Яндекс ID
          </button>
          <button type="button" disabled={busy} onClick={() => void provider("vk")}>
            VK ID
          </button>
        </div>
        {oauthPending && (
          <p className="login-pending">
            Вход открылся в браузере. Подтвердите его там - Квелт откроется сам.{" "}
            <ActionLink onClick={() => setOauthPending(false)}>Отмена</ActionLink>
          </p>
        )}
        {upgrade ? (
          <button type="button" className="link" disabled={busy} onClick={onCancel}>
            Продолжить без входа
          </button>
        ) : (
          <button
            type="button"
            className="link"
            disabled={busy}
            onClick={() =>
              void run(async () => {
                await guest();
                return "done";
              })
            }
          >
            Попробовать без входа
          </button>
        )}
        <p className="login-legal">
          Продолжая, вы принимаете <ActionLink onClick={() => openLegal(LEGAL_OFFER_PATH)}>оферту</ActionLink>{" "}
          и <ActionLink onClick={() => openLegal(LEGAL_PRIVACY_PATH)}>политику обработки данных</ActionLink>.
        </p>
      </div>
    </div>
  );
}
