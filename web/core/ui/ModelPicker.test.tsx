import { fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { modelCatalog, modelsById } from "../catalog";
import { ModelPicker } from "./ModelPicker";

const tabs = () => screen.queryAllByRole("tab").map((t) => t.textContent);
const rowNames = () => [...document.querySelectorAll(".pk-row b")].map((b) => b.textContent);

describe("ModelPicker", () => {
  test("image and video kinds give one tab per kind, starting on images with Авто first", async () => {
    const user = userEvent.setup();
    render(<ModelPicker value="auto" kinds={["image", "video"]} />);
    expect(tabs()).toEqual(["Картинки", "Видео"]);
    const images = modelCatalog.models.filter((m) => m.kind === "image").map((m) => m.name);
    expect(rowNames()).toEqual(["Авто", ...images]);
    expect(document.querySelector(".pk-row.sel b")!.textContent).toBe("Авто");

    await user.click(screen.getByRole("tab", { name: "Видео" }));
    expect(rowNames()).toEqual(modelCatalog.models.filter((m) => m.kind === "video").map((m) => m.name));
  });

  test("without allowAuto there is no Авто row", () => {
    render(<ModelPicker value="flux-2" kinds={["image", "video"]} allowAuto={false} />);
    expect(rowNames()[0]).toBe("Nano Banana");
    expect(document.querySelector(".pk-row.sel b")!.textContent).toBe("FLUX.2");
  });

  test("text models: popular, all and topic tabs", async () => {
    const user = userEvent.setup();
    render(<ModelPicker value="gpt-6.1" />);
    expect(tabs()).toEqual([
      "Популярные",
      "Все модели",
      "Тексты и чат",
      "Код",
      "Поиск в интернете",
      "Сложные задачи",
    ]);
    const text = modelCatalog.models.filter((m) => m.kind === "text");
    const popular = text.filter((m) => m.popular).map((m) => m.name);
    expect(rowNames()).toEqual(["Авто", ...popular]);

    await user.click(screen.getByRole("tab", { name: "Все модели" }));
    expect(rowNames()).toEqual([...popular, ...text.filter((m) => !m.popular).map((m) => m.name)]);

    await user.click(screen.getByRole("tab", { name: "Код" }));
    const code = modelCatalog.topics.find((t) => t.key === "code")!;
    expect(rowNames()).toEqual(code.models.map((t) => modelsById[t.id]!.name));
  });

  test("a search hides the tabs and looks in name, vendor and blurb across all tabs", async () => {
    const user = userEvent.setup();
    render(<ModelPicker value="auto" />);
    expect(document.activeElement).toBe(screen.getByPlaceholderText("Найти модель"));
    await user.keyboard("  Anthropic ");
    expect(tabs()).toEqual([]);
    const expected = modelCatalog.models
      .filter(
        (m) => m.kind === "text" && `${m.name} ${m.vendor} ${m.blurb}`.toLowerCase().includes("anthropic"),
      )
      .map((m) => m.name);
    expect(expected.length).toBeGreaterThan(3);
    expect(rowNames()).toEqual(expected);
    await user.clear(screen.getByPlaceholderText("Найти модель"));
    await user.keyboard("нет такой модели");
    expect(screen.getByText("Ничего не нашлось")).toBeTruthy();
  });

  test("a click picks the model", async () => {
    const user = userEvent.setup();
    const onPick = vi.fn();
    render(<ModelPicker value="auto" onPick={onPick} />);
    await user.click(screen.getByText("Claude Sonnet 5.5"));
    await user.click(screen.getByText("Авто"));
    expect(onPick.mock.calls).toEqual([["claude-sonnet-5.5"], ["auto"]]);
  });

  test("comparison holds at most three models and compares from two", async () => {
    const user = userEvent.setup();
    const onMulti = vi.fn();
    render(<ModelPicker value="gpt-6.1" multi={[]} onMulti={onMulti} />);
    expect(rowNames()).not.toContain("Авто");
    expect(screen.getByText("Выберите 2-3 модели - ответы встанут рядом")).toBeTruthy();
    const compare = screen.getByRole("button", { name: "Сравнить" }) as HTMLButtonElement;
    const boxes = screen.getAllByRole("checkbox") as HTMLInputElement[];

    await user.click(boxes[0]);
    expect(compare.disabled).toBe(true);
    for (const box of boxes.slice(1, 4)) await user.click(box);
    expect(boxes.slice(0, 4).map((b) => b.checked)).toEqual([true, true, true, false]);
    expect(screen.getByText("Выбрано 3 из 3")).toBeTruthy();

    await user.click(boxes[1]);
    await user.click(boxes[3]);
    await user.click(compare);
    const ids = modelCatalog.models.filter((m) => m.kind === "text" && m.popular).map((m) => m.id);
    expect(onMulti).toHaveBeenCalledWith([ids[0], ids[2], ids[3]]);
  });

  test("only and order filter and sort without tabs", () => {
    render(
      <ModelPicker
        value="auto"
        kinds={["text", "image"]}
        only={(m) => m.id.startsWith("gpt")}
        order={["gpt-image", "gpt-4o"]}
      />,
    );
    expect(tabs()).toEqual([]);
    const names = rowNames();
    expect(names.slice(0, 3)).toEqual(["Авто", "GPT Image", "GPT-4o"]);
    expect(names).toContain("GPT-6.1");
    expect(names.every((n) => n === "Авто" || n!.startsWith("GPT"))).toBe(true);
  });

  test("it is the kit's pop-up dialog: its search field takes the focus, Escape closes it", () => {
    const onClose = vi.fn();
    render(<ModelPicker value="auto" onClose={onClose} />);
    const dialog = screen.getByRole("dialog", { name: "Выбор модели" });
    expect(dialog.getAttribute("aria-modal")).toBeNull();
    expect(document.activeElement).toBe(within(dialog).getByRole("searchbox"));
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
