// The site icon panel at the top of the publishing panel: the tab and home-screen mock-ups, an
// uploaded picture, the letter editor (one or two characters, background, shape), and going back
// to the default icon. One change runs at a time; each success tells every icon on the screen.
import { useEffect, useRef, useState } from "react";
import { showToast } from "../../core/events";
import { pickFiles, type LocalFile } from "../../core/files";
import { useServiceQuery } from "../../core/service/query";
import {
  announceIconChange,
  clipLetters,
  firstLetter,
  homeScreenLabel,
  ICON_SHAPES,
  ICON_TYPES,
  iconNote,
  letterIcon,
  useSiteIcon,
  type IconInfo,
  type IconShape,
} from "./siteIcon";
import { loadIconInfo, resetIcon, setLetterIcon, uploadIcon } from "../service";
import { SiteIconImage, TabMock } from "./SiteTabPreview";
import { Field } from "../../core/ui/kit/Field";

export interface SiteIconPanelProps {
  chatId: string;
  title: string;
  /** The site's address as the mock-up shows it. */
  address: string;
  /** The site is published: a change needs "Обновить сайт" to reach it. */
  published: boolean;
}

const PUBLISH_NOTE = ". Нажмите «Обновить сайт», чтобы иконка появилась в интернете";

/** The file's picture type by its own type or its name's extension; "" when it is no icon picture. */
export function iconFileType(file: LocalFile): string {
  const types = Object.values(ICON_TYPES);
  if (types.includes(file.type)) return file.type;
  const ext = /\.([a-z0-9]+)$/i.exec(file.name)?.[1].toLowerCase() ?? "";
  return ICON_TYPES[ext] ?? "";
}

export function SiteIconPanel({ chatId, title, address, published }: SiteIconPanelProps) {
  const picture = useSiteIcon(chatId);
  // Without the description the panel offers the default colours' rules on the next change; until
  // a new one comes, the last one stays.
  const described = useServiceQuery(
    ["site-icon", chatId, picture.version],
    ({ signal }) => loadIconInfo(chatId, signal),
    { placeholderData: (last) => last },
  );
  const info: IconInfo | null = described.data ?? null;
  const [editor, setEditor] = useState(false);
  const [letters, setLetters] = useState("");
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const spec = info?.spec ?? null;
  const current = spec?.kind === "letter" ? spec.text : firstLetter(title);

  // The field shows the icon's letters whenever they change at the service.
  useEffect(() => setLetters(current), [current]);

  const change = async (request: () => Promise<unknown>, done: string) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await request();
      announceIconChange();
      showToast(done + (published ? PUBLISH_NOTE : ""));
    } catch (e) {
      showToast(e instanceof Error && e.message ? e.message : "Не получилось");
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const postLetter = (edit: { text?: string; bg?: string; shape?: IconShape }) => {
    const body = letterIcon(spec, title, edit);
    if (!body || running.current) return;
    void change(() => setLetterIcon(chatId, body), "Иконка обновлена");
  };

  const commitLetters = () => {
    if (letters.trim() && (letters.trim() !== current || spec?.kind !== "letter"))
      postLetter({ text: letters });
  };

  const upload = async () => {
    if (running.current) return;
    const file = (await pickFiles("picture")).find((f) => iconFileType(f));
    if (!file) return;
    void change(() => uploadIcon(chatId, file, iconFileType(file)), "Иконка загружена");
  };

  const reset = () => void change(() => resetIcon(chatId), "Вернули иконку по умолчанию");

  const colors = info?.colors ?? [];
  return (
    <section className="si-panel" aria-label="Иконка сайта">
      <h3>Иконка сайта</h3>
      <div className="si-mocks">
        <div className="si-browser">
          <TabMock picture={picture} title={title} />
          <span className="si-address">{address}</span>
        </div>
        <div className="si-home" aria-label="Экран телефона">
          <SiteIconImage picture={picture} className="si-home-icon" />
          <span className="si-home-label">{homeScreenLabel(title)}</span>
        </div>
      </div>
      <div className="sp-pub-actions">
        <button type="button" disabled={busy} onClick={() => void upload()}>
          Загрузить картинку
        </button>
        <button
          type="button"
          className={editor ? "is-on" : ""}
          aria-pressed={editor}
          disabled={busy}
          onClick={() => setEditor((on) => !on)}
        >
          Из буквы
        </button>
        {info?.custom && (
          <button type="button" disabled={busy} onClick={reset}>
            Сбросить
          </button>
        )}
      </div>
      {editor && (
        <div className="si-editor">
          <Field className="sp-field" label="Буква или две">
            <input
              className="si-letters"
              value={letters}
              spellCheck={false}
              disabled={busy}
              onChange={(e) => setLetters(clipLetters(e.target.value))}
              onBlur={commitLetters}
              onKeyDown={(e) => e.key === "Enter" && commitLetters()}
            />
          </Field>
          {colors.length > 0 && (
            <div className="si-colors" role="group" aria-label="Фон">
              {colors.map((c) => (
                <button
                  key={c}
                  type="button"
                  className={"si-color" + (spec?.bg.toUpperCase() === c.toUpperCase() ? " is-on" : "")}
                  title={"Фон " + c}
                  aria-label={"Фон " + c}
                  disabled={busy}
                  style={{ background: c }}
                  onClick={() => postLetter({ bg: c })}
                />
              ))}
            </div>
          )}
          <div className="si-shapes" role="group" aria-label="Форма">
            {ICON_SHAPES.map(([id, label]) => (
              <button
                key={id}
                type="button"
                className={
                  "si-shape si-shape-" + id + (spec?.kind === "letter" && spec.shape === id ? " is-on" : "")
                }
                disabled={busy}
                onClick={() => postLetter({ shape: id })}
              >
                <span className="si-shape-mark" aria-hidden="true" />
                {label}
              </button>
            ))}
          </div>
        </div>
      )}
      <p className="sp-muted">{iconNote(info?.custom === true)}</p>
    </section>
  );
}
