// Paste, drop and pick in a browser page: what reaches the screen as `LocalFile` records, what is
// refused with which toast, and that nothing over the limit is read.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { collectToasts } from "../../testing/signedIn";
import { uploadLimitMb } from "../../files";
import type { LocalFile } from "../../types";
import { useFileInput, type FileInputOptions } from "./useFileInput";

const MIB = 1024 * 1024;

function Box({ onFiles, options }: { onFiles: (files: LocalFile[]) => void; options?: FileInputOptions }) {
  const input = useFileInput(onFiles, options);
  return (
    <div data-testid="area" className={input.dragging ? "dragging" : ""} {...input.area}>
      <textarea aria-label="Поле" onPaste={input.onPaste} />
    </div>
  );
}

/** A file of `bytes` bytes whose reading is watched; `size` may claim more than it holds. */
function watched(name: string, type: string, bytes: number[], size?: number) {
  const file = new File([new Uint8Array(bytes)], name, { type });
  if (size !== undefined) Object.defineProperty(file, "size", { value: size });
  const read = vi.spyOn(file, "arrayBuffer");
  return { file, read };
}

/** A paste's or a drop's data with these files; `folders` names the entries that are folders. */
function transfer(files: File[], folders: string[] = []) {
  return {
    types: ["Files"],
    files,
    items: files.map((file) => ({
      kind: "file",
      type: file.type,
      getAsFile: () => file,
      webkitGetAsEntry: () => ({ isDirectory: folders.includes(file.name) }),
    })),
    getData: () => "",
  };
}

let toasts: ReturnType<typeof collectToasts>;
beforeEach(() => (toasts = collectToasts()));
afterEach(() => {
  toasts.stop();
  cleanup();
});

describe("a paste into the field", () => {
  it("refuses a file over the limit before reading it and takes the rest, a nameless one by one name", async () => {
    const onFiles = vi.fn();
    render(<Box onFiles={onFiles} />);
    const big = watched("фильм.mp4", "video/mp4", [1], (uploadLimitMb + 1) * MIB);
    const shot = watched("", "image/png", [137, 80, 78, 71]);
    const doc = watched("", "application/pdf", [37, 80]);
    const event = fireEvent.paste(screen.getByLabelText("Поле"), {
      clipboardData: transfer([big.file, shot.file, doc.file]),
    });
    expect(event).toBe(false);
    await waitFor(() => expect(onFiles).toHaveBeenCalledTimes(1));
    expect(big.read).not.toHaveBeenCalled();
    expect(toasts.texts).toEqual([`«фильм.mp4» больше ${uploadLimitMb} МБ - такой файл не загрузить`]);
    const [files, source] = onFiles.mock.calls[0]!;
    expect(source).toBe("paste");
    expect(files.map((f: LocalFile) => [f.name, f.type, Array.from(f.data)])).toEqual([
      ["image.png", "image/png", [137, 80, 78, 71]],
      ["file.pdf", "application/pdf", [37, 80]],
    ]);
  });

  it("leaves a paste without files, or without the files the screen takes, to the field", async () => {
    const onFiles = vi.fn();
    render(<Box onFiles={onFiles} options={{ pasted: (f) => f.type.startsWith("image/") }} />);
    const field = screen.getByLabelText("Поле");
    expect(fireEvent.paste(field, { clipboardData: { types: ["text/plain"], files: [], items: [] } })).toBe(
      true,
    );
    const text = watched("заметка.txt", "text/plain", [65]);
    expect(fireEvent.paste(field, { clipboardData: transfer([text.file]) })).toBe(true);
    await act(async () => {});
    expect(onFiles).not.toHaveBeenCalled();
    expect(text.read).not.toHaveBeenCalled();
  });

  it("with a window-wide paste takes files pasted anywhere, once", async () => {
    const onFiles = vi.fn();
    render(<Box onFiles={onFiles} options={{ windowPaste: true }} />);
    const shot = watched("снимок.png", "image/png", [1, 2]);
    const event = new Event("paste", { bubbles: true, cancelable: true });
    Object.assign(event, { clipboardData: transfer([shot.file]) });
    act(() => void screen.getByLabelText("Поле").dispatchEvent(event));
    await waitFor(() => expect(onFiles).toHaveBeenCalledTimes(1));
    expect(event.defaultPrevented).toBe(true);
    expect(onFiles.mock.calls[0]![0].map((f: LocalFile) => f.name)).toEqual(["снимок.png"]);
  });
});

describe("a drop on the area", () => {
  it("takes several files in order, marks the area while they are over it, and refuses a folder", async () => {
    const onFiles = vi.fn();
    render(<Box onFiles={onFiles} />);
    const area = screen.getByTestId("area");
    const one = watched("один.png", "image/png", [1]);
    const folder = watched("Отпуск", "", [], 4096);
    const two = watched("два.txt", "", [50]);
    const data = transfer([one.file, folder.file, two.file], ["Отпуск"]);
    expect(fireEvent.dragOver(area, { dataTransfer: data })).toBe(false);
    expect(area.className).toBe("dragging");
    expect(fireEvent.drop(area, { dataTransfer: data })).toBe(false);
    expect(area.className).toBe("");
    await waitFor(() => expect(onFiles).toHaveBeenCalledTimes(1));
    expect(onFiles.mock.calls[0]![1]).toBe("drop");
    expect(onFiles.mock.calls[0]![0].map((f: LocalFile) => [f.name, f.type])).toEqual([
      ["один.png", "image/png"],
      ["два.txt", "text/plain"],
    ]);
    expect(folder.read).not.toHaveBeenCalled();
    expect(toasts.texts).toEqual(["«Отпуск» - папка. Перетащите или выберите сами файлы"]);
  });

  it("lets a drag without files through", () => {
    render(<Box onFiles={vi.fn()} />);
    const area = screen.getByTestId("area");
    const text = { types: ["text/plain"], files: [], items: [], getData: () => "" };
    expect(fireEvent.dragOver(area, { dataTransfer: text })).toBe(true);
    expect(area.className).toBe("");
  });
});
