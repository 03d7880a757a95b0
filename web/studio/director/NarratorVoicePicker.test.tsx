// The director's narrator voice picker against the stand-in: the speech model and its voices, and
// ready voices against the own voice.
import { fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, test } from "vitest";
import { modelsById } from "../../core/catalog";
import { NarratorVoicePicker, narratorModels, type NarratorChoice } from "./NarratorVoicePicker";
import { uploadSuite } from "../testing";

uploadSuite();

describe("narrator voice picker", () => {
  function Picker({ start, seen }: { start: NarratorChoice; seen: NarratorChoice[] }) {
    const [v, setV] = useState(start);
    return (
      <NarratorVoicePicker
        v={v}
        onChange={(patch) =>
          setV((old) => {
            const next = { ...old, ...patch };
            seen.push(next);
            return next;
          })
        }
      />
    );
  }

  test("another speech model resets the voice; ready voices clear the own voice", async () => {
    const [first, second] = narratorModels();
    expect(second).toBeTruthy();
    const seen: NarratorChoice[] = [];
    const firstVoice = first.media!.voices![0].id;
    render(<Picker start={{ voiceModel: first.id, voice: firstVoice, myVoice: "ov1" }} seen={seen} />);
    expect(screen.getByRole("radio", { name: "Мой голос" }).getAttribute("aria-checked")).toBe("true");
    await screen.findByText(/Загружаю ваши голоса|Название голоса/);

    fireEvent.click(screen.getByRole("radio", { name: "Готовые голоса" }));
    expect(seen.at(-1)).toEqual({ voiceModel: first.id, voice: firstVoice, myVoice: null });
    fireEvent.change(screen.getByRole("combobox", { name: "Озвучка" }), { target: { value: second.id } });
    expect(seen.at(-1)).toEqual({
      voiceModel: second.id,
      voice: modelsById[second.id]!.media!.voices![0].id,
      myVoice: null,
    });
    const options = within(screen.getByRole("combobox", { name: "Голос" })).getAllByRole("option");
    const withNote = second.media!.voices!.find((x) => x.note)!;
    expect(options.map((o) => o.textContent)).toContain(`${withNote.name} - ${withNote.note}`);
  });
});
