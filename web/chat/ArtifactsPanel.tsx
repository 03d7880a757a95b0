// The artefacts of answers on screen: the card that stands for one in the answer, and the side panel
// that shows an open series with its versions, a live view in a sandboxed frame, the code, copy,
// download, full screen and a field that asks the model for the next version.
import { useEffect, useMemo, useRef, useState } from "react";
import hljs from "highlight.js/lib/common";
import { saveBytesAs } from "../core/service/transfers";
import { showToast } from "../core/events";
import { Icon, type IconName } from "../core/ui/icons";
import { useLiveFrame } from "../core/ui/restart";
import { escapeHtml, renderMarkdown } from "../core/text/markdown";
import { MarkdownView } from "../core/text/MarkdownView";
import {
  artifactBytes,
  artifactEditPrompt,
  artifactFileName,
  lineWord,
  type Artifact,
  type ArtifactKind,
  type ArtifactSeries,
} from "./artifacts";
import { Pager, useFlash } from "./MessageParts";
import { OVERLAY_SELECTOR } from "./agent/address";
import { readStorage, writeStorage } from "../core/ui/prefs";
import { IconButton } from "../core/ui/kit/IconButton";

export const ART_WIDTH_KEY = "qelt_art_w";
export const ART_MIN_WIDTH = 360;
/** Room the chat column keeps beside the panel. */
export const ART_CHAT_ROOM = 460;

const ICONS: Record<ArtifactKind, IconName> = {
  html: "globe",
  svg: "image",
  code: "code",
  doc: "document",
  table: "grid",
};

const ICON_GLYPHS: Record<ArtifactKind, string> = {
  html: "&lt;/&gt;",
  svg: "◇",
  code: "{ }",
  doc: "¶",
  table: "▦",
};

/** The type line of a card: the type, the line count of code and pages, and the version. */
export function cardSubtitle(a: Artifact, version: number, versions: number): string {
  if (a.partial) return "Создаётся…";
  let line = a.type;
  if (a.kind === "code" || a.kind === "html") line += ` · ${a.lines} ${lineWord(a.lines)}`;
  if (versions > 1) line += ` · версия ${version}`;
  return line;
}

/**
 * The card's HTML for the renderer's block hook (the renderer sanitises it). Every text in it is
 * escaped: titles come from the model's answer. `index` is the artefact's place in its answer, or
 * null for a card that cannot open yet.
 */
export function cardHtml(a: Artifact, index: number | null, subtitle: string, open: boolean): string {
  const usable = index !== null && !a.partial;
  return (
    `<button type="button" class="art-card${a.partial ? " partial" : ""}${open ? " open" : ""}"` +
    (usable ? ` data-art="${index}"` : " disabled") +
    `><span class="art-ic">${ICON_GLYPHS[a.kind]}</span><span class="art-t"><b>${escapeHtml(a.title)}</b>` +
    `<small>${a.partial ? '<i class="art-dot"></i>' : ""}${escapeHtml(subtitle)}</small></span>` +
    `<span class="art-go">${open ? "Открыто" : "Открыть"}</span></button>`
  );
}

export function ArtifactCard({
  a,
  ver,
  versions,
  on,
  onOpen,
}: {
  a: Artifact;
  ver: number;
  versions: number;
  on: boolean;
  onOpen: () => void;
}) {
  return (
    <button type="button" className={`art-card${on ? " open" : ""}`} disabled={a.partial} onClick={onOpen}>
      <span className="art-ic">
        <Icon name={ICONS[a.kind]} />
      </span>
      <span className="art-t">
        <b>{a.title}</b>
        <small>{cardSubtitle(a, ver, versions)}</small>
      </span>
      <span className="art-go">{on ? "Открыто" : "Открыть"}</span>
    </button>
  );
}

export const HIGHLIGHT_MAX = 200_000;
export const DETECT_MAX = 30_000;

function highlighted(text: string, lang: string): string {
  if (text.length > HIGHLIGHT_MAX) return escapeHtml(text);
  try {
    const language = lang === "svg" ? "xml" : lang;
    if (language && hljs.getLanguage(language))
      return hljs.highlight(text, { language, ignoreIllegals: true }).value;
    const detected = hljs.highlightAuto(text.slice(0, DETECT_MAX)).language;
    return detected
      ? hljs.highlight(text, { language: detected, ignoreIllegals: true }).value
      : escapeHtml(text);
  } catch {
    return escapeHtml(text);
  }
}

export function CodeView({ text, lang }: { text: string; lang: string }) {
  const html = useMemo(() => highlighted(text, lang), [text, lang]);
  const count = text ? text.split("\n").length : 1;
  const gutter = useMemo(() => Array.from({ length: count }, (_, i) => i + 1).join("\n"), [count]);
  return (
    <div className="code-view">
      <pre className="code-gutter" aria-hidden="true">
        {gutter}
      </pre>
      <pre className="code-text">
        <code className="hljs" dangerouslySetInnerHTML={{ __html: html }} />
      </pre>
    </div>
  );
}

// The preview may run its own scripts but reach nothing: no network, no forms, no frames.
export const PREVIEW_POLICY =
  "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:; " +
  "font-src data:; media-src data: blob:; connect-src 'none'; form-action 'none'; frame-src 'none'";

/** The document of the preview frame: the page (or a page around the picture) under the policy. */
export function previewDocument(a: Pick<Artifact, "kind" | "content">): string {
  const meta = `<meta http-equiv="Content-Security-Policy" content="${PREVIEW_POLICY}">`;
  if (a.kind === "svg") {
    return (
      `<!doctype html><html><head><meta charset="utf-8">${meta}<style>html,body{margin:0;height:100%;background:Canvas}` +
      `body{display:flex;align-items:center;justify-content:center}svg{max-width:100%;max-height:100%}</style>` +
      `</head><body>${a.content}</body></html>`
    );
  }
  // The policy comes first, before anything of the page: a script, a comment or a tag that only
  // looks like the head cannot run or load ahead of it. Only a leading doctype stays in front, so
  // that the page keeps its standards mode; the parser puts the policy into the head it opens.
  const page = a.content;
  const doctype = /^\uFEFF?\s*<!doctype[^>]*>/i.exec(page);
  return doctype ? doctype[0] + meta + page.slice(doctype[0].length) : meta + page;
}

function storedWidth(): number | null {
  const v = Number(readStorage(ART_WIDTH_KEY));
  return v > 300 ? v : null;
}

/** Whether an open layer elsewhere takes Esc first. */
function escBelongsElsewhere(panel: HTMLElement | null): boolean {
  if (document.querySelector(OVERLAY_SELECTOR)) return true;
  const el = document.activeElement as HTMLElement | null;
  const typing = !!el && (el.tagName === "INPUT" || el.tagName === "TEXTAREA" || el.isContentEditable);
  return typing && !panel?.contains(el);
}

export interface ArtifactsPanelProps {
  series: ArtifactSeries;
  /** The version shown (1-based); null follows the latest. */
  v: number | null;
  onV: (v: number | null) => void;
  onClose: () => void;
  onAsk: (text: string) => void;
  busy: boolean;
}

export function ArtifactsPanel({ series, v, onV, onClose, onAsk, busy }: ArtifactsPanelProps) {
  const total = series.items.length;
  const n = v === null ? total : Math.min(Math.max(1, v), total);
  const a = series.items[n - 1].art;
  const viewable = a.kind === "html" || a.kind === "svg";
  const [tab, setTab] = useState<"view" | "code">(viewable ? "view" : "code");
  const [full, setFull] = useState(false);
  const [width, setWidth] = useState<number | null>(storedWidth);
  const [ask, setAsk] = useState("");
  const [copied, flashCopied] = useFlash();
  const panel = useRef<HTMLElement>(null);
  useLiveFrame(viewable && tab === "view" && !a.partial ? `Артефакт «${a.title}»` : null);

  useEffect(
    () => setTab(series.kind === "html" || series.kind === "svg" ? "view" : "code"),
    [series.id, series.kind],
  );

  const close = useRef(onClose);
  close.current = onClose;
  const fullRef = useRef(full);
  fullRef.current = full;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented || escBelongsElsewhere(panel.current)) return;
      if (fullRef.current) setFull(false);
      else close.current();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);

  const startResize = (e: React.PointerEvent) => {
    const el = panel.current;
    const parent = el?.parentElement;
    if (!el || !parent) return;
    e.preventDefault();
    const x0 = e.clientX;
    const w0 = el.getBoundingClientRect().width;
    const max = Math.max(ART_MIN_WIDTH, parent.getBoundingClientRect().width - ART_CHAT_ROOM);
    let w = w0;
    const move = (ev: PointerEvent) => {
      w = Math.min(max, Math.max(ART_MIN_WIDTH, w0 + (x0 - ev.clientX)));
      setWidth(w);
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      writeStorage(ART_WIDTH_KEY, String(Math.round(w)));
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(a.content);
      flashCopied();
    } catch {
      showToast("Не удалось скопировать");
    }
  };
  const download = async () => {
    try {
      if (await saveBytesAs(artifactBytes(a), artifactFileName(a))) showToast("Сохранено");
    } catch (e) {
      showToast(e);
    }
  };
  const send = () => {
    const text = ask.trim();
    if (!text || busy) return;
    onV(null);
    onAsk(artifactEditPrompt(a, text));
    setAsk("");
  };

  const style = !full && width ? { width } : undefined;
  return (
    <aside ref={panel} className={full ? "art-panel full" : "art-panel"} style={style} aria-label="Результат">
      {!full && (
        <div
          className="art-grip"
          title="Потяните, чтобы изменить ширину"
          role="separator"
          aria-orientation="vertical"
          onPointerDown={startResize}
        />
      )}
      <header className="art-head drag-region">
        <span className="art-ic">
          <Icon name={ICONS[a.kind]} />
        </span>
        <div className="art-title">
          <b title={a.title}>{a.title}</b>
          <small>{a.partial ? "Создаётся…" : a.type}</small>
        </div>
        {total > 1 && (
          <Pager
            n={n}
            total={total}
            label="Версии результата"
            fmt={(k, t) => `v${k} / v${t}`}
            onGo={(k) => onV(k >= total ? null : k)}
          />
        )}
        {viewable && (
          <div className="art-tabs" role="tablist">
            <button type="button" role="tab" aria-selected={tab === "view"} onClick={() => setTab("view")}>
              Просмотр
            </button>
            <button type="button" role="tab" aria-selected={tab === "code"} onClick={() => setTab("code")}>
              Код
            </button>
          </div>
        )}
        <div className="art-tools">
          <IconButton label="Копировать" icon={copied ? "check" : "copy"} onClick={() => void copy()} />
          <IconButton
            label={`Скачать .${a.ext}`}
            icon="download"
            disabled={a.partial}
            onClick={() => void download()}
          />
          <IconButton
            label={full ? "Свернуть" : "На весь экран"}
            icon={full ? "collapse" : "expand"}
            onClick={() => setFull(!full)}
          />
          <IconButton label="Закрыть (Esc)" icon="close" onClick={onClose} />
        </div>
      </header>
      <div className="art-body">
        {viewable && tab === "view" ? (
          a.partial ? (
            <div className="art-wait">
              <span className="spinner" /> Страница создаётся - просмотр появится, когда ответ допишется
            </div>
          ) : (
            <iframe
              className="art-frame"
              title={`Просмотр: ${a.title}`}
              sandbox="allow-scripts"
              referrerPolicy="no-referrer"
              srcDoc={previewDocument(a)}
            />
          )
        ) : a.kind === "doc" || a.kind === "table" ? (
          <MarkdownView className="md selectable art-doc" html={renderMarkdown(a.content)} />
        ) : (
          <CodeView text={a.content} lang={a.lang} />
        )}
      </div>
      <footer className="art-foot">
        <textarea
          rows={1}
          value={ask}
          placeholder="Что изменить?"
          aria-label="Что изменить?"
          onChange={(e) => setAsk(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
              e.preventDefault();
              send();
            }
          }}
        />
        <IconButton
          label="Отправить в чат"
          hint={busy ? "Дождитесь ответа" : "Отправить в чат - придёт новая версия"}
          icon="arrowUp"
          className="primary"
          disabled={busy || !ask.trim()}
          onClick={send}
        />
      </footer>
    </aside>
  );
}
