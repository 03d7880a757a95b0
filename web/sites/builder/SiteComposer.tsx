// The composer under the site chat: the prompt, photos and logos for the site (uploaded at once),
// the prompt by voice, the model, and once the site has pages the ready blocks and quick edits.
// Everything it sends goes through the builder's sending routine.
import { useEffect, useRef, useState } from "react";
import { DictateButton } from "../../chat";
import { ChipRemove } from "../../core/ui/kit/Chip";
import type { LocalFile } from "../../core/files";
import { absoluteUrl } from "../../core/service/origins";
import { Icon } from "../../core/ui/icons";
import { ComposerBox } from "../../core/ui/kit/ComposerBox";
import type { FileSource } from "../../core/ui/kit/useFileInput";
import type { Attachment } from "../../core/types";
import { isImageFile, pastedPhotoName } from "./photos";
import { BLOCK_PRESETS, QUICK_EDITS } from "../prompts";
import { siteModelsInCatalog } from "./siteModels";
import { Menu } from "../../core/ui/kit/Menu";

/** The voice prompt stops by itself at this second. */
export const VOICE_PROMPT_MAX_S = 120;

export function VoicePromptButton({
  onText,
  disabled,
}: {
  onText: (text: string) => void;
  disabled: boolean;
}) {
  return (
    <DictateButton
      onText={onText}
      disabled={disabled}
      maxSeconds={VOICE_PROMPT_MAX_S}
      quietDrop
      label="Сказать голосом"
      hint="Сказать голосом: нажмите, говорите, нажмите ещё раз"
    />
  );
}

export interface SiteComposerProps {
  text: string;
  onText: (text: string) => void;
  photos: ReadonlyArray<Attachment>;
  onRemovePhoto: (index: number) => void;
  /** Uploads pictures and adds them to the photos. */
  onUpload: (files: LocalFile[]) => void;
  uploading: number;
  model: string;
  onModel: (id: string) => void;
  streaming: boolean;
  empty: boolean;
  hasPages: boolean;
  send: (text?: string) => void;
  stop: () => void;
}

function BlockMenu({ disabled, send }: { disabled: boolean; send: (text: string) => void }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const away = (e: PointerEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("pointerdown", away);
    return () => document.removeEventListener("pointerdown", away);
  }, [open]);
  useEffect(() => {
    if (disabled) setOpen(false);
  }, [disabled]);
  return (
    <div className="sb-blocks" ref={box}>
      <button
        type="button"
        className="sb-pill"
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={disabled}
        onClick={() => setOpen((o) => !o)}
      >
        <Icon name="plus" size={13} />
        Добавить блок
      </button>
      {open && (
        <Menu
          label="Добавить блок"
          className="sb-menu"
          items={BLOCK_PRESETS.map((b) => ({ id: b.id, text: b.name }))}
          onClose={() => setOpen(false)}
          onPick={(id) => {
            const block = BLOCK_PRESETS.find((b) => b.id === id);
            if (block) send(block.prompt);
          }}
        />
      )}
    </div>
  );
}

/** The pictures among pasted or picked files; pasted ones under the names they go to the site with. */
function photosOf(files: LocalFile[], source: FileSource): LocalFile[] {
  const now = Date.now();
  const pictures = files.filter(isImageFile);
  if (source !== "paste") return pictures;
  return pictures.map((f, i) => ({ ...f, name: pastedPhotoName(f.name, f.type, now, i + 1) }));
}

export function SiteComposer(props: SiteComposerProps) {
  const { text, onText, photos, uploading, streaming, empty, hasPages, send, stop } = props;
  const models = siteModelsInCatalog();
  const canSend = uploading === 0 && (text.trim() !== "" || photos.length > 0);
  // A drop on the box is only kept from typing the files' addresses into the field.
  const upload = (files: LocalFile[], source: FileSource) => {
    const list = source === "drop" ? [] : photosOf(files, source);
    if (list.length) props.onUpload(list);
  };

  return (
    <div className="sb-composer">
      {hasPages && (
        <div className="sb-quick">
          <BlockMenu disabled={streaming} send={send} />
          <div className="sb-quick-edits">
            {QUICK_EDITS.map((q) => (
              <button
                key={q.label}
                type="button"
                className="sb-pill"
                disabled={streaming}
                onClick={() => send(q.prompt)}
              >
                {q.label}
              </button>
            ))}
          </div>
        </div>
      )}
      <ComposerBox
        className="sb-box"
        text={text}
        onText={onText}
        onSend={() => send()}
        canSend={canSend}
        busy={streaming}
        onStop={stop}
        onFiles={upload}
        files={{ pasted: isImageFile, windowDrop: false }}
        field={{
          label: "Сообщение",
          placeholder: empty
            ? "Опишите сайт: чем занимаетесь, что на сайте, контакты"
            : "Что поправить? Например: «добавь раздел с ценами»",
          rows: 2,
          maxHeight: 200,
        }}
        attach={{
          label: "Добавить фото или логотип",
          icon: uploading > 0 ? <span className="spinner" /> : <Icon name="image" />,
        }}
        send={{ className: "sb-send", stopClassName: "sb-send is-stop" }}
        top={
          photos.length > 0 && (
            <div className="sb-photos">
              {photos.map((p, i) => (
                <span key={p.url + i} className="sb-photo">
                  <img src={absoluteUrl(p.url)} alt={p.name} />
                  <ChipRemove label="Убрать" onClick={() => props.onRemovePhoto(i)} />
                </span>
              ))}
            </div>
          )
        }
        bar={({ attach, send: sendButton }) => (
          <div className="sb-box-bar">
            {attach}
            <VoicePromptButton
              disabled={streaming}
              onText={(t) => onText(text.trim() ? text.replace(/\s+$/, "") + " " + t : t)}
            />
            <select
              className="sb-model"
              aria-label="Нейросеть"
              title="Нейросеть"
              value={props.model}
              disabled={streaming}
              onChange={(e) => props.onModel(e.target.value)}
            >
              {models.map((m) => (
                <option key={m.id} value={m.id}>
                  {m.name}
                </option>
              ))}
            </select>
            <span className="sb-grow" />
            {sendButton}
          </div>
        )}
      />
    </div>
  );
}
