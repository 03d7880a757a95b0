// The composer box as a person uses it: Enter sends, Shift+Enter breaks the line, an input method's
// Enter picks its word, pasted files become files, and stop stands in for send while an answer runs.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState, type KeyboardEvent } from "react";
import type { LocalFile } from "../../types";
import { ComposerBox } from "./ComposerBox";

interface Props {
  busy?: boolean;
  onSend?: (text: string) => void;
  onStop?: () => void;
  onFiles?: (files: LocalFile[]) => void;
  onKeyDown?: (e: KeyboardEvent<HTMLTextAreaElement>) => void;
}

/** A screen around the box: it keeps the text, sends a non-empty one and clears the field. */
function Screen({
  busy = false,
  onSend = () => {},
  onStop = () => {},
  onFiles = () => {},
  onKeyDown,
}: Props) {
  const [text, setText] = useState("");
  return (
    <ComposerBox
      className="box"
      text={text}
      onText={setText}
      onSend={() => {
        onSend(text);
        setText("");
      }}
      canSend={text.trim() !== ""}
      busy={busy}
      onStop={onStop}
      onFiles={onFiles}
      field={{ label: "Сообщение", placeholder: "Спросите", maxHeight: 200, onKeyDown }}
      attach={{ label: "Прикрепить", icon: "+" }}
      send={{ className: "send", stopClassName: "stop" }}
      bar={({ attach, send }) => (
        <div>
          {attach}
          {send}
        </div>
      )}
    />
  );
}

const field = () => screen.getByRole("textbox", { name: "Сообщение" }) as HTMLTextAreaElement;

afterEach(cleanup);

describe("the keys of the field", () => {
  it("sends on Enter and breaks the line on Shift+Enter", async () => {
    const user = userEvent.setup();
    const onSend = vi.fn();
    render(<Screen onSend={onSend} />);
    await user.type(field(), "Первая{Shift>}{Enter}{/Shift}вторая");
    expect(field().value).toBe("Первая\nвторая");
    expect(onSend).not.toHaveBeenCalled();
    await user.keyboard("{Enter}");
    expect(onSend).toHaveBeenCalledWith("Первая\nвторая");
    expect(field().value).toBe("");
  });

  it("sends nothing on an empty field, or on a key the screen took", async () => {
    const user = userEvent.setup();
    const onSend = vi.fn();
    const onKeyDown = (e: KeyboardEvent) => {
      if (field().value === "/") e.preventDefault();
    };
    render(<Screen onSend={onSend} onKeyDown={onKeyDown} />);
    await user.type(field(), "   {Enter}");
    expect(onSend).not.toHaveBeenCalled();
    await user.clear(field());
    await user.type(field(), "/{Enter}");
    expect(onSend).not.toHaveBeenCalled();
    expect(field().value).toBe("/");
  });

  it("leaves the Enter of an input method's composition to it", async () => {
    const onSend = vi.fn();
    render(<Screen onSend={onSend} />);
    fireEvent.change(field(), { target: { value: "にほん" } });
    // The browser marks the key as composing.
    fireEvent.keyDown(field(), { key: "Enter", isComposing: true });
    // Between the composition's start and end, whatever the key says.
    fireEvent.compositionStart(field());
    fireEvent.keyDown(field(), { key: "Enter" });
    fireEvent.compositionEnd(field());
    // WebKit ends the composition first and then sends the key that ended it as 229.
    fireEvent.keyDown(field(), { key: "Enter", keyCode: 229 });
    expect(onSend).not.toHaveBeenCalled();
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(onSend).toHaveBeenCalledWith("にほん");
  });
});

describe("files and the answer", () => {
  it("takes pasted files as files and leaves pasted text in the field", async () => {
    const onFiles = vi.fn();
    render(<Screen onFiles={onFiles} />);
    const shot = new File([new Uint8Array([137, 80])], "", { type: "image/png" });
    const withFile = fireEvent.paste(field(), {
      clipboardData: { types: ["Files"], files: [shot], items: [] },
    });
    expect(withFile).toBe(false);
    await waitFor(() => expect(onFiles).toHaveBeenCalledTimes(1));
    expect(onFiles.mock.calls[0]![0].map((f: LocalFile) => f.name)).toEqual(["image.png"]);
    const withText = fireEvent.paste(field(), {
      clipboardData: { types: ["text/plain"], files: [], items: [], getData: () => "текст" },
    });
    expect(withText).toBe(true);
  });

  it("shows stop while an answer is written: it stops, and Enter sends nothing meanwhile", async () => {
    const user = userEvent.setup();
    const onSend = vi.fn();
    const onStop = vi.fn();
    const { rerender } = render(<Screen busy onSend={onSend} onStop={onStop} />);
    expect(screen.queryByRole("button", { name: "Отправить" })).toBeNull();
    await user.type(field(), "Ещё{Enter}");
    expect(onSend).not.toHaveBeenCalled();
    expect(field().value).toBe("Ещё");
    await user.click(screen.getByRole("button", { name: "Остановить" }));
    expect(onStop).toHaveBeenCalledTimes(1);
    act(() => rerender(<Screen onSend={onSend} onStop={onStop} />));
    await user.click(screen.getByRole("button", { name: "Отправить" }));
    expect(onSend).toHaveBeenCalledWith("Ещё");
  });
});
