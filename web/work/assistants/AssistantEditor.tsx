// The editor of one own assistant (or of a new one): the form on the left, a preview on the right.
// One busy value says what runs (saving, files, the avatar); the service keeps everything, and
// after files change the editor takes the service's copy again.
import { useCallback, useEffect, useState } from "react";
import { EmptyState } from "../../core/ui/EmptyState";
import { Icon } from "../../core/ui/icons";
import { pickFiles, type LocalFile } from "../../core/files";
import { showToast } from "../../core/events";
import { userText } from "../kit/kit";
import { useFileInput } from "../../core/ui/kit/useFileInput";
import { Spinner } from "../projects/ProjectsView";
import { autoModelId, modelsById, modelsOfKind } from "../../core/catalog";
import {
  AVATAR_COLORS,
  CATEGORIES,
  fileSizeText,
  grouped,
  type AssistantRecord,
  type AvatarKind,
  type KnowledgeFile,
  type Visibility,
} from "./model";
import {
  addKnowledgeFile,
  createAssistant,
  getAssistant,
  knowledgeFiles,
  needsLogin,
  removeKnowledgeFile,
  saveAssistant,
  uploadAvatar,
  type AssistantForm,
} from "./service";
import { AssistantAvatar } from "./AssistantAvatar";
import { IconButton } from "../../core/ui/kit/IconButton";
import { Field, FieldGroup } from "../../core/ui/kit/Field";

export const LIMITS = {
  name: 60,
  description: 300,
  instructions: 12_000,
  starter: 200,
  starters: 4,
  files: 20,
  avatarBytes: 2_097_152,
  letter: 1,
  emoji: 8,
} as const;

const AVATAR_TYPES = ["image/png", "image/jpeg", "image/webp", "image/gif"];

export const emptyForm = (): AssistantForm => ({
  name: "",
  avatar: { kind: "letter", v: "", color: AVATAR_COLORS[0] },
  description: "",
  instructions: "",
  starters: [""],
  model_id: autoModelId,
  search: false,
  category: "other",
  visibility: "private",
});

/** The form of a loaded record: its fields, with one empty starter when it has none. */
export function formOf(r: AssistantRecord): AssistantForm {
  const base = emptyForm();
  const starters = r.starters?.length ? r.starters.slice(0, LIMITS.starters) : [""];
  return {
    name: r.name,
    avatar: r.avatar ?? base.avatar,
    description: r.description ?? "",
    instructions: typeof r.instructions === "string" ? r.instructions : "",
    starters,
    model_id: r.model_id || autoModelId,
    search: r.search === true,
    category: CATEGORIES.some((c) => c.key === r.category) ? r.category! : "other",
    visibility: r.visibility === "link" || r.visibility === "public" ? r.visibility : "private",
  };
}

/** The first picked file that may be an avatar, or the toast that refuses the choice. */
export function avatarChoice(files: LocalFile[]): LocalFile | string {
  const file = files.find((f) => AVATAR_TYPES.includes(f.type));
  if (!file) return "Подойдёт картинка PNG, JPG, WebP или GIF до 2 МБ";
  if ((file.size ?? file.data.length) > LIMITS.avatarBytes) return "Картинка больше 2 МБ";
  return file;
}

/** The message beside the main button after a save of an existing assistant. */
export function savedText(status: string | undefined, visibility: Visibility): string {
  if (status === "pending") return "Сохранено и отправлено на проверку";
  if (status === "rejected" && visibility === "public")
    return "Сохранено, но в каталог не принят - см. замечания";
  return "Сохранено";
}

const VISIBILITY: readonly { key: Visibility; title: string; text: string }[] = [
  { key: "private", title: "Только мне", text: "Видите только вы" },
  { key: "link", title: "По ссылке", text: "Любой, у кого есть ссылка, может открыть и пользоваться" },
  {
    key: "public",
    title: "В каталоге",
    text: "После проверки модератором - в общем каталоге и в поиске. Пока идёт проверка, работает по ссылке",
  },
];

const AVATAR_KINDS: readonly { key: AvatarKind; label: string }[] = [
  { key: "letter", label: "Буква" },
  { key: "emoji", label: "Эмодзи" },
  { key: "image", label: "Картинка" },
];

type Busy = "none" | "saving" | "files" | "avatar";

interface Publication {
  status?: string;
  statusText?: string;
  flags: { text: string }[];
}

interface Props {
  id: string | null;
  onBack: () => void;
  /** A new assistant was created: the editor reopens on its id. */
  onSaved: (id: string) => void;
  onStartId: (id: string) => Promise<void>;
}

type Load = { kind: "loading" } | { kind: "failed"; text: string } | { kind: "ready" };

export function AssistantEditor({ id, onBack, onSaved, onStartId }: Props) {
  const [load, setLoad] = useState<Load>(id === null ? { kind: "ready" } : { kind: "loading" });
  const [form, setForm] = useState<AssistantForm>(emptyForm);
  const [files, setFiles] = useState<KnowledgeFile[]>([]);
  const [pub, setPub] = useState<Publication>({ flags: [] });
  const [busy, setBusy] = useState<Busy>("none");
  const [message, setMessage] = useState("");

  const reload = useCallback(async () => {
    if (id === null) return;
    try {
      const r = await getAssistant(id);
      if (r.own !== true) {
        setLoad({ kind: "failed", text: "Править может только автор" });
        return;
      }
      setForm(formOf(r));
      setFiles(knowledgeFiles(r));
      setPub({ status: r.status, statusText: r.statusText, flags: r.flags ?? [] });
      setLoad({ kind: "ready" });
    } catch (e) {
      setLoad({ kind: "failed", text: userText(e) });
    }
  }, [id]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const patch = (change: Partial<AssistantForm>) => setForm((f) => ({ ...f, ...change }));

  const addFiles = async (picked: LocalFile[]) => {
    if (id === null || picked.length === 0) return;
    setBusy("files");
    for (const file of picked) {
      try {
        await addKnowledgeFile(id, file);
      } catch (e) {
        showToast(`${file.name}: ${userText(e)}`);
      }
    }
    await reload();
    setBusy("none");
  };

  const { dragging } = useFileInput((dropped) => void addFiles(dropped));

  if (load.kind === "loading") return <Spinner />;
  if (load.kind === "failed")
    return (
      <EmptyState icon="lock" title="Не открылось" text={load.text}>
        <button type="button" onClick={onBack}>
          Мои ассистенты
        </button>
      </EmptyState>
    );

  const chooseAvatar = async (kind: AvatarKind) => {
    if (kind !== "image") {
      patch({ avatar: { ...form.avatar, kind, v: "" } });
      return;
    }
    const choice = avatarChoice(await pickFiles());
    if (typeof choice === "string") {
      showToast(choice);
      return;
    }
    setBusy("avatar");
    try {
      const url = await uploadAvatar(choice);
      setForm((f) => ({ ...f, avatar: { kind: "image", v: url, color: f.avatar.color } }));
    } catch (e) {
      showToast(userText(e));
    } finally {
      setBusy("none");
    }
  };

  const removeFile = async (fileId: string) => {
    if (id === null) return;
    try {
      await removeKnowledgeFile(id, fileId);
    } catch (e) {
      showToast(userText(e));
      return;
    }
    await reload();
  };

  const save = async () => {
    setBusy("saving");
    setMessage("");
    try {
      if (id === null) {
        const created = await createAssistant(form);
        showToast("Ассистент создан - теперь можно добавить файлы в базу знаний");
        onSaved(created);
        return;
      }
      const reply = await saveAssistant(id, form);
      setPub({ status: reply.status, statusText: reply.statusText, flags: reply.flags });
      setMessage(savedText(reply.status, form.visibility));
    } catch (e) {
      setMessage(needsLogin(e) ? "Создавать ассистентов можно после входа по почте" : userText(e));
    } finally {
      setBusy("none");
    }
  };

  const setStarter = (i: number, v: string) =>
    patch({ starters: form.starters.map((s, j) => (j === i ? v.slice(0, LIMITS.starter) : s)) });
  const dropStarter = (i: number) => {
    const rest = form.starters.filter((_, j) => j !== i);
    patch({ starters: rest.length ? rest : [""] });
  };

  const textModels = modelsOfKind("text");
  const unknownModel = form.model_id !== autoModelId && !textModels.some((m) => m.id === form.model_id);
  const glyphHint = form.avatar.kind === "emoji" ? "🙂" : [...form.name.trim()][0] || "А";
  const filled = form.starters.map((s) => s.trim()).filter((s) => s !== "");
  const showFlags = pub.flags.length > 0 && form.visibility === "public" && pub.status !== "approved";

  return (
    <div className="as-editor">
      <div className="as-form">
        <button type="button" className="ghost as-back" onClick={onBack}>
          <Icon name="chevronLeft" /> Мои ассистенты
        </button>

        <section className="wt-card">
          <Field label="Название">
            <input
              value={form.name}
              maxLength={LIMITS.name}
              placeholder="Например: «Юрист по аренде» или «Репетитор по английскому»"
              onChange={(e) => patch({ name: e.target.value.slice(0, LIMITS.name) })}
            />
          </Field>

          <FieldGroup label="Аватар">
            <div className="as-avatar-edit">
              <AssistantAvatar avatar={form.avatar} name={form.name} size={48} />
              <div className="as-avatar-controls">
                <div className="segmented" role="group" aria-label="Аватар">
                  {AVATAR_KINDS.map((k) => (
                    <button
                      key={k.key}
                      type="button"
                      aria-pressed={form.avatar.kind === k.key}
                      disabled={busy === "avatar"}
                      onClick={() => void chooseAvatar(k.key)}
                    >
                      {k.key === "image" && busy === "avatar" ? "Загружаем…" : k.label}
                    </button>
                  ))}
                </div>
                {form.avatar.kind !== "image" && (
                  <div className="as-avatar-row">
                    <input
                      className="as-glyph"
                      aria-label={form.avatar.kind === "emoji" ? "Эмодзи" : "Буква"}
                      value={form.avatar.v}
                      maxLength={form.avatar.kind === "emoji" ? LIMITS.emoji : LIMITS.letter}
                      placeholder={glyphHint}
                      onChange={(e) =>
                        patch({
                          avatar: {
                            ...form.avatar,
                            v: [...e.target.value]
                              .slice(0, form.avatar.kind === "emoji" ? LIMITS.emoji : LIMITS.letter)
                              .join(""),
                          },
                        })
                      }
                    />
                    <div className="as-swatches">
                      {AVATAR_COLORS.map((c) => (
                        <button
                          key={c}
                          type="button"
                          className="as-swatch"
                          style={{ background: c }}
                          aria-label={`Цвет ${c}`}
                          aria-pressed={form.avatar.color === c}
                          onClick={() => patch({ avatar: { ...form.avatar, color: c } })}
                        />
                      ))}
                    </div>
                  </div>
                )}
              </div>
            </div>
          </FieldGroup>

          <Field label="Коротко, что умеет" hint="Видят все, кому доступен ассистент. До 300 знаков.">
            <input
              value={form.description}
              maxLength={LIMITS.description}
              placeholder="Проверяет договор аренды и предлагает правки"
              onChange={(e) => patch({ description: e.target.value.slice(0, LIMITS.description) })}
            />
          </Field>

          <Field
            label="Инструкция"
            hint={
              <>
                Модель получает её в начале каждого чата. Остальные пользователи инструкцию не видят.{" "}
                {grouped(form.instructions.length)} из 12 000.
              </>
            }
          >
            <textarea
              rows={9}
              value={form.instructions}
              maxLength={LIMITS.instructions}
              placeholder="Кто он, что делает и как отвечает. Например: «Ты юрист по аренде жилья в РФ. Проверяй договор со стороны арендатора. Ответ - таблица: пункт, риск, как исправить»."
              onChange={(e) => patch({ instructions: e.target.value.slice(0, LIMITS.instructions) })}
            />
          </Field>
        </section>

        <section className="wt-card">
          <FieldGroup label="Стартовые вопросы">
            {form.starters.map((s, i) => (
              <div key={i} className="as-starter-edit">
                <input
                  value={s}
                  maxLength={LIMITS.starter}
                  aria-label={`Стартовый вопрос ${i + 1}`}
                  placeholder="Проверь мой договор аренды"
                  onChange={(e) => setStarter(i, e.target.value)}
                />
                <button type="button" className="ghost" onClick={() => dropStarter(i)}>
                  Убрать
                </button>
              </div>
            ))}
            {form.starters.length < LIMITS.starters && (
              <button
                type="button"
                className="ghost as-more"
                onClick={() => patch({ starters: [...form.starters, ""] })}
              >
                <Icon name="plus" /> Ещё вопрос
              </button>
            )}
            <span className="as-hint">
              Кнопки на пустом экране чата - чтобы было понятно, с чего начать. До 4.
            </span>
          </FieldGroup>

          <div className="as-pair">
            <Field label="Модель">
              <select value={form.model_id} onChange={(e) => patch({ model_id: e.target.value })}>
                <option value={autoModelId}>Авто - под каждый вопрос</option>
                {textModels.map((m) => (
                  <option key={m.id} value={m.id}>
                    {m.name}
                  </option>
                ))}
                {unknownModel && (
                  <option value={form.model_id}>{modelsById[form.model_id]?.name ?? form.model_id}</option>
                )}
              </select>
            </Field>
            <Field label="Категория">
              <select value={form.category} onChange={(e) => patch({ category: e.target.value })}>
                {CATEGORIES.map((c) => (
                  <option key={c.key} value={c.key}>
                    {c.label}
                  </option>
                ))}
              </select>
            </Field>
          </div>

          <label className="as-check">
            <input
              type="checkbox"
              checked={form.search}
              onChange={(e) => patch({ search: e.target.checked })}
            />
            Искать в интернете по умолчанию
          </label>
        </section>

        <section className="wt-card">
          <h3 className="wt-card-title">
            База знаний{" "}
            {id !== null && <span className="as-count">{`${files.length} из ${LIMITS.files}`}</span>}
          </h3>
          {id === null ? (
            <p className="as-note">Файлы можно добавить после сохранения.</p>
          ) : (
            <>
              {files.length > 0 && (
                <ul className="pj-files" aria-label="База знаний">
                  {files.map((f) => (
                    <li key={f.id} className="pj-file">
                      <Icon name="file" />
                      <span className="pj-file-name">{f.name}</span>
                      <span className="as-file-size">
                        {fileSizeText(f.size)}
                        {typeof f.chars === "number"
                          ? ` · ${grouped(f.chars)} знаков текста`
                          : f.type === "application/pdf"
                            ? " · PDF читают модели с файлами"
                            : ""}
                      </span>
                      <IconButton label="Удалить файл" icon="trash" onClick={() => void removeFile(f.id)} />
                    </li>
                  ))}
                </ul>
              )}
              <div className={dragging ? "pj-drop on" : "pj-drop"}>
                <button
                  type="button"
                  disabled={busy === "files" || files.length >= LIMITS.files}
                  onClick={() => void pickFiles().then(addFiles)}
                >
                  <Icon name="clip" /> {busy === "files" ? "Загружаем…" : "Добавить файлы"}
                </button>
                <span className="as-hint">
                  {dragging
                    ? "Отпустите - файлы добавятся в базу знаний"
                    : "Word, Excel, PDF, текст, фото - или перетащите на окно"}
                </span>
              </div>
              <p className="as-hint">
                Содержимое файлов модель читает в чате. Другие пользователи файлы не видят и не скачивают.
              </p>
            </>
          )}
        </section>

        <section className="wt-card">
          <h3 className="wt-card-title">Кому доступен</h3>
          <div className="as-choices" role="group" aria-label="Кому доступен">
            {VISIBILITY.map((v) => (
              <button
                key={v.key}
                type="button"
                className="as-choice"
                aria-pressed={form.visibility === v.key}
                onClick={() => patch({ visibility: v.key })}
              >
                <strong>{v.title}</strong>
                <span>{v.text}</span>
              </button>
            ))}
          </div>
          {showFlags && (
            <div className="as-flags" role="note">
              <strong>Замечания автопроверки</strong>
              <ul>
                {pub.flags.map((f, i) => (
                  <li key={i}>{f.text}</li>
                ))}
              </ul>
            </div>
          )}
        </section>

        <div className="wt-actions as-save">
          <button
            type="button"
            className="primary"
            disabled={busy !== "none" || form.name.trim() === ""}
            onClick={() => void save()}
          >
            {busy === "saving" ? "Сохраняем…" : id === null ? "Создать" : "Сохранить"}
          </button>
          {id !== null && (
            <button type="button" onClick={() => void onStartId(id)}>
              <Icon name="chat" /> Проверить в чате
            </button>
          )}
          {message && (
            <span className="as-message" aria-live="polite">
              {message}
            </span>
          )}
        </div>
      </div>

      <aside className="as-preview" aria-label="Как увидят ассистента">
        <div className="wt-card as-preview-card">
          <AssistantAvatar avatar={form.avatar} name={form.name} size={56} />
          <strong className="as-preview-name">{form.name.trim() || "Название ассистента"}</strong>
          <p className="as-preview-desc">{form.description.trim() || "Короткое описание появится здесь"}</p>
          {pub.statusText && <span className="as-status">{pub.statusText}</span>}
          {filled.length > 0 && (
            <div className="as-preview-starters">
              {filled.map((s, i) => (
                <span key={i} className="as-chip">
                  {s}
                </span>
              ))}
            </div>
          )}
        </div>
      </aside>
    </div>
  );
}
