// The director's cast picker against the stand-in: the cast's limits, a new character made from a
// video, deletion after the question, and a failed load.
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, test, vi } from "vitest";
import { DirectorCastPicker, MAX_CAST, type CastMember, type DirectorCharacter } from "./DirectorCastPicker";
import { chooseFile, uploadSuite } from "../testing";

const { t, posts } = uploadSuite();

// ---- the cast picker -----------------------------------------------------------------------------

function Cast({ start = [] as CastMember[], busy = [] as boolean[], disabled = false }) {
  const [cast, setCast] = useState<CastMember[]>(start);
  // As the director does: a pick adds a character that is absent (while fewer than 3), removes one present.
  const pick = (h: DirectorCharacter | null) =>
    setCast((c) =>
      h === null
        ? []
        : c.some((x) => x.id === h.id)
          ? c.filter((x) => x.id !== h.id)
          : c.length < MAX_CAST
            ? [...c, h]
            : c,
    );
  return (
    <>
      <output data-testid="cast">{cast.map((c) => c.name).join(",")}</output>
      <DirectorCastPicker
        hero={null}
        cast={cast}
        disabled={disabled}
        onPick={pick}
        onBusy={(b) => busy.push(b)}
      />
    </>
  );
}

const hero = (i: number): DirectorCharacter => ({
  id: "h" + i,
  name: "Герой " + i,
  refs: ["/api/media/studio/picture.png"],
  sheet: null,
  look: i === 1 ? "Рыжая, в очках" : "",
  voice: i === 2 ? { my: "ov1" } : null,
});

const box = (name: string) =>
  within(screen.getByRole("list", { name: "Герои ролика" }))
    .getByText(name)
    .closest("label")!
    .querySelector("input") as HTMLInputElement;

describe("cast picker", () => {
  test("with three ticked the other boxes are disabled; unticking enables them", async () => {
    await t.s.script({
      method: "GET",
      path: "/api/tools/director/heroes",
      status: 200,
      body: { heroes: [1, 2, 3, 4].map(hero) },
    });
    render(<Cast />);
    await screen.findByRole("list", { name: "Герои ролика" });
    expect(screen.getByText("Рыжая, в очках")).toBeTruthy();
    expect(screen.getByText("1 фото · свой голос")).toBeTruthy();
    expect(box("Без героев").checked).toBe(true);
    for (const i of [1, 2, 3]) fireEvent.click(box("Герой " + i));
    expect(screen.getByTestId("cast").textContent).toBe("Герой 1,Герой 2,Герой 3");
    expect(box("Герой 4").disabled).toBe(true);
    expect(box("Герой 1").disabled).toBe(false);
    fireEvent.click(box("Герой 2"));
    expect(box("Герой 4").disabled).toBe(false);
    fireEvent.click(box("Без героев"));
    expect(screen.getByTestId("cast").textContent).toBe("");
    expect(screen.getByRole("button", { name: "Новый герой" })).toBeTruthy();
  });

  test("at max 10 the picker says so instead of offering a new character", async () => {
    await t.s.script({
      method: "GET",
      path: "/api/tools/director/heroes",
      status: 200,
      body: { heroes: Array.from({ length: 10 }, (_, i) => hero(i + 1)), max: 10 },
    });
    render(<Cast />);
    await screen.findByText("Сохранено 10 героев - удалите ненужного, чтобы добавить нового");
    expect(screen.queryByRole("button", { name: "Новый герой" })).toBeNull();
  });

  test("a video adds at most 3 pictures, busy while uploading; the saved character joins the cast", async () => {
    await t.s.script({ method: "POST", path: "/api/tools/director/hero", delayMs: 400 });
    const busy: boolean[] = [];
    render(<Cast busy={busy} />);
    fireEvent.click(await screen.findByRole("button", { name: "Новый герой" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Имя героя" }), { target: { value: "  Аня " } });
    fireEvent.click(screen.getByRole("button", { name: "Фото или видео" }));
    await chooseFile(new File([new Uint8Array(64)], "anya.mp4"));
    await screen.findByRole("button", { name: /Загружаю…/ });
    expect(busy.at(-1)).toBe(true);
    expect(box("Без героев").disabled).toBe(true);
    await waitFor(() => expect(screen.getAllByRole("button", { name: "Убрать фото" })).toHaveLength(3));
    await waitFor(() => expect(busy.at(-1)).toBe(false));
    expect(screen.queryByRole("button", { name: "Фото или видео" })).toBeNull();
    const [up] = await posts("/api/tools/director/hero");
    expect(new URL(up.path, "https://x").searchParams.get("name")).toBe("anya.mp4");

    fireEvent.click(screen.getAllByRole("button", { name: "Убрать фото" })[0]);
    fireEvent.click(screen.getByRole("button", { name: "Сохранить героя" }));
    await waitFor(() => expect(screen.getByTestId("cast").textContent).toBe("Аня"));
    const [saved] = await posts("/api/tools/director/heroes");
    expect(saved.json).toMatchObject({ name: "Аня", note: "" });
    expect((saved.json!.refs as string[]).length).toBe(2);
    expect(box("Аня").checked).toBe(true);
    expect(screen.queryByRole("textbox", { name: "Имя героя" })).toBeNull();
  });

  test("deleting a cast member asks, removes it from the list and the cast; a failed load offers a retry", async () => {
    await t.s.script({
      method: "GET",
      path: "/api/tools/director/heroes",
      status: 500,
      body: { error: "Сбой сервиса" },
    });
    vi.spyOn(window, "confirm").mockReturnValue(true);
    const data = hero(1);
    render(<Cast start={[data]} />);
    await screen.findByText("Сбой сервиса");
    await t.s.script({
      method: "GET",
      path: "/api/tools/director/heroes",
      status: 200,
      body: { heroes: [data] },
    });
    await t.s.script({
      method: "DELETE",
      path: "/api/tools/director/heroes",
      status: 200,
      body: { ok: true },
    });
    fireEvent.click(screen.getByRole("button", { name: "Повторить" }));
    await waitFor(() => expect(box("Герой 1").checked).toBe(true));
    fireEvent.click(screen.getByRole("button", { name: "Удалить героя Герой 1" }));
    await waitFor(() => expect(screen.getByTestId("cast").textContent).toBe(""));
    expect(window.confirm).toHaveBeenCalledWith("Удалить героя «Герой 1»? Его фото удалятся насовсем.");
    const [gone] = await posts("/api/tools/director/heroes", "DELETE");
    expect(new URL(gone.path, "https://x").searchParams.get("id")).toBe("h1");
  });
});
