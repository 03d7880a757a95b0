// Solving from a photo: up to three photos (picked, dropped or pasted) and an optional text go to
// the service, which reads the problem and solves it step by step, checks the user's own solution,
// or explains a solution more simply. Recent runs are listed under the result.
import { useEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import "../kit/work.css";
import "./solve.css";
import { EXTERNAL_SCHEMES } from "../../core/guards";
import { Icon } from "../../core/ui/icons";
import { loadMath, renderMarkdown, useMathReady } from "../../core/text/markdown";
import { modelsById } from "../../core/catalog";
import { openExternal } from "../../core/desktop";
import { pickFiles, type LocalFile } from "../../core/files";
import { showToast } from "../../core/events";
import { ViewHeader } from "../../core/ui/ViewHeader";
import type { HostedViewProps } from "../../core/ui/AppView";
import { MarkdownView } from "../../core/text/MarkdownView";
import { userText } from "../kit/kit";
import { useFileInput } from "../../core/ui/kit/useFileInput";
import { useTimer } from "../../core/service/clock";
import {
  PhotoBatches,
  canSend,
  copyText,
  loadRuns,
  MAX_PHOTOS,
  MAX_TEXT,
  openRun,
  plainCut,
  postSolve,
  recentLine,
  resultHeading,
  type Force,
  type Mode,
  type Run,
} from "./solve";
import { IconButton } from "../../core/ui/kit/IconButton";
import { Field, FieldGroup } from "../../core/ui/kit/Field";
import { Segmented } from "../../core/ui/kit/Segmented";

type Busy = "" | "solve" | "check" | "simple";

const FORCES: { force: Force; text: string; hint: string }[] = [
  {
    force: "auto",
    text: "Авто",
    hint: "Обычные задачи решит быстрая модель, олимпиадные, вузовские, доказательства и задачи с параметром - сильная с рассуждением",
  },
  { force: "fast", text: "Быстрая", hint: "DeepSeek V4.1 - хватает для большинства школьных задач" },
  { force: "strong", text: "Сильная", hint: "GPT-6.1 Thinking - думает дольше, для трудных задач" },
];

/** Opens a `data-ext` link of a run's text, only for web, mail and phone addresses. */
function onTextClick(e: MouseEvent<HTMLElement>) {
  const link = (e.target as Element).closest?.("a[data-ext]");
  if (!link) return;
  e.preventDefault();
  const href = link.getAttribute("href");
  if (!href) return;
  let url: URL;
  try {
    url = new URL(href, location.href);
  } catch {
    return;
  }
  if (EXTERNAL_SCHEMES.has(url.protocol)) void openExternal(url.href).catch(() => {});
}

export function Markdown({ text, className }: { text: string; className?: string }) {
  const mathReady = useMathReady();
  // The formulas are drawn again once the formula library has loaded.
  const html = useMemo(() => renderMarkdown(text), [text, mathReady]);
  return <MarkdownView className={"md selectable " + (className ?? "")} onClick={onTextClick} html={html} />;
}

const isPicture = (f: { type: string }) => f.type.startsWith("image/");

export function SolveView(_props: Partial<HostedViewProps>) {
  const [mode, setMode] = useState<Mode>("solve");
  const [photos, setPhotos] = useState<string[]>([]);
  const [text, setText] = useState("");
  const [force, setForce] = useState<Force>("auto");
  const [busy, setBusy] = useState<Busy>("");
  const [error, setError] = useState("");
  const [run, setRun] = useState<Run | null>(null);
  const [base, setBase] = useState<Run | null>(null);
  const [runs, setRuns] = useState<Run[]>([]);
  const rootRef = useRef<HTMLDivElement>(null);
  const resultRef = useRef<HTMLElement>(null);

  const reloadRuns = () => void loadRuns().then(setRuns, () => {});

  useEffect(() => {
    void loadMath().catch(() => {});
    reloadRuns();
  }, []);

  const batches = useRef<PhotoBatches | null>(null);
  batches.current ??= new PhotoBatches(setPhotos, showToast);
  const add = (files: LocalFile[]) => batches.current!.add(files);
  // Pictures pasted anywhere while the view is shown become photos instead of pasted text.
  const { dragging } = useFileInput((files) => void add(files), { windowPaste: true, pasted: isPicture });

  // Scrolls once the result has rendered, never after the view is gone.
  const scrollLater = useTimer();
  const scrollToResult = () =>
    scrollLater.start(60, () => resultRef.current?.scrollIntoView({ behavior: "smooth", block: "start" }));

  const send = async (action: "solve" | "check" | "simple") => {
    setBusy(action);
    setError("");
    const body =
      action === "simple"
        ? { action, runId: run?.id }
        : {
            action,
            images: photos,
            text,
            force,
            ...(action === "check" && base ? { runId: base.id } : {}),
          };
    try {
      const next = await postSolve(body);
      setRun(next);
      reloadRuns();
      if (action !== "simple") batches.current!.set([]);
      scrollToResult();
    } catch (e) {
      setError(userText(e) || "Не получилось");
    } finally {
      setBusy("");
    }
  };

  const checkMine = (r: Run) => {
    setBase(r);
    setMode("check");
    batches.current!.set([]);
    setError("");
    rootRef.current?.querySelector(".wt-body")?.scrollTo({ top: 0, behavior: "smooth" });
  };

  const copy = async (r: Run) => {
    try {
      await navigator.clipboard.writeText(copyText(r));
      showToast("Решение скопировано");
    } catch (e) {
      showToast(userText(e));
    }
  };

  const open = async (id: string) => {
    try {
      setRun(await openRun(id));
      scrollToResult();
    } catch (e) {
      showToast(userText(e));
    }
  };

  const check = mode === "check";
  const enabled = canSend(mode, photos.length, text, busy !== "");
  const pickTitle = dragging ? "Отпустите - добавим фото" : check ? "Фото вашего решения" : "Фото задачи";
  return (
    <div className="view wt-view solve-view" ref={rootRef}>
      <ViewHeader
        title="Решить задачу по фото"
        sub="Математика, физика, химия - решение по шагам с формулами"
      />
      <div className="wt-body">
        <section className="wt-card sv-form">
          <div className="segmented" role="tablist" aria-label="Режим">
            <button
              type="button"
              role="tab"
              aria-selected={!check}
              onClick={() => {
                setMode("solve");
                setBase(null);
              }}
            >
              Решить задачу
            </button>
            <button type="button" role="tab" aria-selected={check} onClick={() => setMode("check")}>
              Проверить моё решение
            </button>
          </div>
          {check && base && (
            <div className="sv-base">
              <span>
                Проверяем решение задачи: <em>{plainCut(base.problem, 200)}</em>
              </span>
              <button type="button" className="link" onClick={() => setBase(null)}>
                Другая задача
              </button>
            </div>
          )}
          <div className="sv-photos">
            {photos.map((src, i) => (
              <figure key={i} className="sv-thumb">
                <img src={src} alt={`Фото ${i + 1}`} />
                <IconButton
                  label="Убрать фото"
                  icon="close"
                  onClick={() => batches.current!.set(photos.filter((_, j) => j !== i))}
                />
              </figure>
            ))}
            {photos.length < MAX_PHOTOS && (
              <button
                type="button"
                className={dragging ? "sv-pick dragging" : "sv-pick"}
                onClick={() => void pickFiles().then(add)}
              >
                <Icon name="image" size={22} />
                <strong>{pickTitle}</strong>
                <small className="muted">
                  {photos.length > 0
                    ? "можно ещё фото - до трёх"
                    : "выберите файл, перетащите на окно или вставьте скриншот из буфера"}
                </small>
              </button>
            )}
          </div>
          <Field
            label={
              <>
                {check ? (base ? "Комментарий" : "Условие задачи") : "Условие текстом или уточнение"}{" "}
                <small className="muted">{check && !base ? "если его нет на фото" : "необязательно"}</small>
              </>
            }
          >
            <textarea
              rows={3}
              maxLength={MAX_TEXT}
              value={text}
              placeholder={
                check
                  ? "Например: найти корни уравнения x² - 5x + 6 = 0"
                  : "Например: реши только задачу № 3, или напишите условие целиком"
              }
              onChange={(e) => setText(e.target.value)}
            />
          </Field>
          <FieldGroup label="Кто решает">
            <Segmented
              label="Кто решает"
              options={FORCES.map((f) => [f.force, f.text] as const)}
              value={force}
              onChange={setForce}
            />
            <small className="muted">{FORCES.find((f) => f.force === force)!.hint}</small>
          </FieldGroup>
          <div className="sv-send">
            <button type="button" className="primary" disabled={!enabled} onClick={() => void send(mode)}>
              {busy === "solve"
                ? "Читаю фото и решаю…"
                : busy === "check"
                  ? "Проверяю…"
                  : check
                    ? "Проверить"
                    : "Решить"}
            </button>
            <small className="muted">
              Фото сначала читает GPT-6 mini, затем задачу решает модель, выбранная по этому правилу.
            </small>
          </div>
          {error && (
            <p className="err" role="alert">
              {error}
            </p>
          )}
        </section>
        {run && (
          <section className="wt-card sv-result" ref={resultRef} aria-label="Решение">
            <h2 className="wt-card-title">{resultHeading(run)}</h2>
            <p className="muted small">
              {(run.model_id && modelsById[run.model_id]?.name) || run.model_id}
              {" · "}
              {run.hard ? "сильная модель" : "быстрая модель"}
              {run.why ? " - " + run.why : ""}
            </p>
            <details className="sv-problem" open={run.mode !== "check"} key={run.id + run.mode}>
              <summary>Условие, как его прочитала нейросеть</summary>
              <Markdown text={run.problem ?? ""} />
            </details>
            <Markdown text={run.solution ?? ""} className="sv-solution" />
            {run.answer && (
              <div className="sv-answer">
                <strong>Ответ</strong>
                <Markdown text={run.answer} />
              </div>
            )}
            {run.simple && (
              <div className="sv-simple">
                <strong>Проще</strong>
                <Markdown text={run.simple} />
              </div>
            )}
            <div className="wt-actions">
              {run.mode === "solve" && !run.simple && (
                <button type="button" disabled={busy !== ""} onClick={() => void send("simple")}>
                  <Icon name="sparkle" /> {busy === "simple" ? "Объясняю…" : "Объясни проще"}
                </button>
              )}
              {run.mode === "solve" && (
                <button type="button" onClick={() => checkMine(run)}>
                  <Icon name="check" /> Проверить моё решение
                </button>
              )}
              <button type="button" onClick={() => void copy(run)}>
                <Icon name="copy" /> Копировать
              </button>
            </div>
            <p className="muted small">
              Нейросеть может ошибиться - сверяйте ответ с учебником и разбирайтесь в шагах, а не только
              списывайте.
            </p>
          </section>
        )}
        {runs.length > 0 && (
          <section className="sv-recent">
            <h2 className="wt-card-title">Недавние</h2>
            <ul className="wt-list">
              {runs.map((r) => (
                <li key={r.id}>
                  <button
                    type="button"
                    className={r.id === run?.id ? "wt-row sel" : "wt-row"}
                    aria-current={r.id === run?.id ? "true" : undefined}
                    onClick={() => void open(r.id)}
                  >
                    <Icon name={r.mode === "check" ? "check" : "sparkle"} />
                    <span className="wt-row-text">
                      <strong>{plainCut(r.problem, 120) || "Задача"}</strong>
                      <span className="wt-row-sub">{recentLine(r)}</span>
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          </section>
        )}
      </div>
    </div>
  );
}
