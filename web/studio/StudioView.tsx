// The studio screen: the form of one media kind. Only the voice form is built so far; the picture,
// music and video forms show a notice in the studio's frame until they come.
import type { ReactNode } from "react";
import { Icon } from "../core/ui/icons";
import { kindName, type StudioKind, type StudioSeed } from "./studioKit";
import { ImageForm } from "./forms/ImageForm";
import { MusicForm } from "./forms/MusicForm";
import { VideoForm } from "./forms/VideoForm";
import { VoiceForm } from "./forms/VoiceForm";
import { KIND_ICONS } from "./widgets";

export interface StudioViewProps {
  kind: StudioKind;
  chatId: string | null;
  seed: StudioSeed | null;
  /** Opens another studio kind with a seed. */
  onGo?: (kind: StudioKind, seed?: StudioSeed) => void;
  /** The hosting screen's tab bar, shown in the header in place of the kind's name. */
  tabs?: ReactNode;
}

export const FORM_LATER_TEXT = "Эта студия появится в одном из следующих обновлений Квелт.";

export function StudioView({ kind, chatId, seed, tabs, onGo }: StudioViewProps) {
  if (kind === "image") return <ImageForm chatId={chatId} seed={seed} tabs={tabs} onGo={onGo} />;
  if (kind === "voice") return <VoiceForm chatId={chatId} seed={seed} tabs={tabs} />;
  if (kind === "video") return <VideoForm chatId={chatId} seed={seed} tabs={tabs} />;
  if (kind === "music") return <MusicForm chatId={chatId} seed={seed} tabs={tabs} />;
  return (
    <div className="st-form st-later">
      <header className="st-header">
        {tabs ?? (
          <div className="st-title">
            <h1>{kindName(kind)}</h1>
          </div>
        )}
      </header>
      <div className="st-later-body">
        <span className="st-intro-icon">
          <Icon name={KIND_ICONS[kind]} size={26} />
        </span>
        <h2>{kindName(kind)}</h2>
        <p>{FORM_LATER_TEXT}</p>
      </div>
    </div>
  );
}
