// The narrator voice of a director film: a ready voice of one of the catalogue's speech models, or
// one of the user's own voices.
import { useEffect, useState } from "react";
import { modelsById } from "../../core/catalog";
import { Row } from "../video/ClipsView";
import { dubModels } from "../video/DubView";
import { OwnVoices } from "../voices/OwnVoices";
import { Segmented } from "../../core/ui/kit/Segmented";
import { SampleButton, stopSample, voicePreviewPath } from "../voices/voiceSamples";

/** The narrator choice of a film: `myVoice` is an own voice's id, or null for a ready voice. */
export interface NarratorChoice {
  voiceModel: string;
  voice: string;
  myVoice: string | null;
}

export interface NarratorVoicePickerProps {
  v: NarratorChoice;
  onChange: (patch: Partial<NarratorChoice>) => void;
  locked?: boolean;
}

/** The speech models the narrator may use: those of the tools' order that the catalogue has. */
export const narratorModels = dubModels;

/** The fields a new speech model sets: the model and its first voice. */
export function withSpeechModel(modelId: string): Pick<NarratorChoice, "voiceModel" | "voice"> {
  return { voiceModel: modelId, voice: modelsById[modelId]?.media?.voices?.[0]?.id ?? "" };
}

export function NarratorVoicePicker({ v, onChange, locked }: NarratorVoicePickerProps) {
  const [mode, setMode] = useState<"stock" | "my">(v.myVoice ? "my" : "stock");
  useEffect(() => {
    if (v.myVoice) setMode("my");
  }, [v.myVoice]);

  const models = narratorModels();
  const model = modelsById[v.voiceModel];
  const voices = model?.media?.voices ?? [];
  const chosen = voices.find((x) => x.id === v.voice);
  const canSample = !!model && !!chosen && (!!model.media?.preview || !!chosen.preview);

  return (
    <div className="dc-narrator">
      <Row label="Голос диктора">
        <Segmented
          className="st-seg"
          label="Голос диктора"
          value={mode}
          disabled={locked}
          onChange={(m) => {
            stopSample();
            setMode(m);
            if (m === "stock" && v.myVoice) onChange({ myVoice: null });
          }}
          options={[
            ["stock", "Готовые голоса"],
            ["my", "Мой голос"],
          ]}
        />
      </Row>
      {mode === "stock" ? (
        <>
          <Row label="Озвучка">
            <select
              aria-label="Озвучка"
              value={v.voiceModel}
              disabled={locked}
              onChange={(e) => {
                stopSample();
                onChange(withSpeechModel(e.currentTarget.value));
              }}
            >
              {!model && <option value={v.voiceModel}>{v.voiceModel || "-"}</option>}
              {models.map((m) => (
                <option key={m.id} value={m.id}>
                  {m.name}
                </option>
              ))}
            </select>
          </Row>
          <Row label="Голос">
            <div className="vt-voice">
              <select
                aria-label="Голос"
                value={v.voice}
                disabled={locked}
                onChange={(e) => {
                  stopSample();
                  onChange({ voice: e.currentTarget.value });
                }}
              >
                {!chosen && <option value={v.voice}>{v.voice || "-"}</option>}
                {voices.map((x) => (
                  <option key={x.id} value={x.id}>
                    {x.note ? `${x.name} - ${x.note}` : x.name}
                  </option>
                ))}
              </select>
              {canSample && (
                <SampleButton
                  k={"narrator:" + v.voiceModel + ":" + v.voice}
                  path={voicePreviewPath(v.voiceModel, v.voice)}
                  name={chosen.name}
                  disabled={locked}
                />
              )}
            </div>
          </Row>
        </>
      ) : (
        <OwnVoices value={v.myVoice} onPick={(id) => onChange({ myVoice: id })} locked={locked} />
      )}
    </div>
  );
}
