// The notes view: the bookmarked answers, searched as the user types (one request per pause of
// 200 ms), and the selected note with its export to Word, copy, source chat and deletion.
import { useEffect, useMemo, useState } from "react";
import "../kit/work.css";
import "../../core/text/markdown.css";
import { askConfirm } from "../../core/desktop";
import { EmptyState } from "../../core/ui/EmptyState";
import { Icon } from "../../core/ui/icons";
import { renderMarkdown } from "../../core/text/markdown";
import { saveBytesAs } from "../../core/service/transfers";
import { showToast } from "../../core/events";
import { ViewHeader } from "../../core/ui/ViewHeader";
import type { HostedViewProps } from "../../core/ui/AppView";
import { MarkdownView } from "../../core/text/MarkdownView";
import { userText } from "../kit/kit";
import { pageClock } from "../../core/service/clock";
import { deleteNote, loadNotes, noteLine, noteWord, wordFileName, type Note } from "./service";
import { IconButton } from "../../core/ui/kit/IconButton";

export const SEARCH_PAUSE_MS = 200;

export function NotesView({ onOpen }: HostedViewProps) {
  const [notes, setNotes] = useState<Note[] | null>(null);
  const [search, setSearch] = useState("");
  const [selected, setSelected] = useState<Note | null>(null);

  useEffect(() => {
    const aborter = new AbortController();
    const cancel = pageClock.after(SEARCH_PAUSE_MS, () => {
      loadNotes(search, aborter.signal).then(
        (next) => {
          setNotes(next);
          setSelected((s) => s ?? next[0] ?? null);
        },
        (e: unknown) => {
          if (!aborter.signal.aborted) showToast(userText(e));
        },
      );
    });
    return () => {
      cancel();
      aborter.abort();
    };
  }, [search]);

  const remove = async (note: Note) => {
    if (!(await askConfirm("Удалить заметку?"))) return;
    try {
      await deleteNote(note.id);
    } catch (e) {
      showToast(userText(e));
      return;
    }
    setNotes((list) => list && list.filter((n) => n.id !== note.id));
    setSelected((s) => (s?.id === note.id ? null : s));
  };

  const toWord = async (note: Note) => {
    try {
      await saveBytesAs(await noteWord(note.id), wordFileName(note.title));
    } catch (e) {
      showToast(userText(e));
    }
  };

  const copy = async (note: Note) => {
    try {
      await navigator.clipboard.writeText(note.content);
      showToast("Скопировано");
    } catch (e) {
      showToast(userText(e));
    }
  };

  return (
    <div className="view wt-view notes-view">
      <ViewHeader title="Заметки" sub="Удачные ответы одним нажатием - закладка под ответом" />
      <div className="nt-columns">
        <aside className="nt-side">
          <input
            type="search"
            className="nt-search"
            placeholder="Поиск по заметкам"
            aria-label="Поиск по заметкам"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          <NoteList notes={notes} search={search} selectedId={selected?.id ?? null} onSelect={setSelected} />
        </aside>
        <section className="nt-main" aria-label="Заметка">
          {selected ? (
            <article className="nt-note">
              <div className="wt-actions">
                {selected.chat_id && (
                  <button type="button" onClick={() => onOpen(selected.chat_id!)}>
                    <Icon name="chat" /> Открыть чат
                  </button>
                )}
                <button type="button" onClick={() => void toWord(selected)}>
                  <Icon name="download" /> Word
                </button>
                <button type="button" onClick={() => void copy(selected)}>
                  <Icon name="copy" /> Копировать
                </button>
                <span className="vh-spacer" />
                <IconButton
                  label="Удалить заметку"
                  icon="trash"
                  className="danger"
                  onClick={() => void remove(selected)}
                />
              </div>
              <h2>{selected.title}</h2>
              <NoteText content={selected.content} />
            </article>
          ) : (
            <EmptyState
              icon="bookmark"
              title="Заметки"
              text="Нажмите закладку под любым ответом - он сохранится сюда, с поиском и экспортом в Word."
            />
          )}
        </section>
      </div>
    </div>
  );
}

export function NoteList({
  notes,
  search,
  selectedId,
  onSelect,
}: {
  notes: Note[] | null;
  search: string;
  selectedId: string | null;
  onSelect: (note: Note) => void;
}) {
  if (!notes) return null;
  if (notes.length === 0)
    return (
      <p className="nt-empty muted">
        {search ? "Ничего не нашлось" : "Сохраняйте удачные ответы закладкой под ответом"}
      </p>
    );
  return (
    <ul className="wt-list nt-list" aria-label="Заметки">
      {notes.map((n) => (
        <li key={n.id}>
          <button
            type="button"
            className={n.id === selectedId ? "wt-row sel" : "wt-row"}
            aria-current={n.id === selectedId ? "true" : undefined}
            onClick={() => onSelect(n)}
          >
            <span className="wt-row-text">
              <strong>{n.title}</strong>
              <span className="wt-row-sub">{noteLine(n)}</span>
            </span>
          </button>
        </li>
      ))}
    </ul>
  );
}

export function NoteText({ content }: { content: string }) {
  const html = useMemo(() => renderMarkdown(content), [content]);
  return <MarkdownView className="nt-text md selectable" html={html} />;
}
