import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, test, vi } from "vitest";
import { Chip, ToggleChip } from "./Chip";
import { Dialog } from "./Dialog";
import { ErrorLine, Field, FieldGroup } from "./Field";
import { IconButton } from "./IconButton";
import { Menu } from "./Menu";
import { Segmented } from "./Segmented";
import { Switch } from "./Switch";

/** A page with a button that opens a dialog of two fields; `inner` opens a second dialog over it. */
function Page({ onClose = () => {}, modal = true }: { onClose?: () => void; modal?: boolean }) {
  const [open, setOpen] = useState(false);
  const [inner, setInner] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Открыть
      </button>
      <button type="button">За окном</button>
      {open && (
        <Dialog
          label="Настройки"
          className="dialog"
          modal={modal}
          backdrop={modal ? "modal-backdrop" : null}
          onClose={() => {
            onClose();
            setOpen(false);
          }}
        >
          <input aria-label="Имя" />
          <button type="button" onClick={() => setInner(true)}>
            Ещё
          </button>
          {inner && (
            <Dialog label="Вложенный" onClose={() => setInner(false)}>
              <button type="button">Внутри</button>
            </Dialog>
          )}
        </Dialog>
      )}
    </>
  );
}

describe("Dialog", () => {
  test("opens labelled and modal, takes the focus, and gives it back to the opener on Escape", async () => {
    const user = userEvent.setup();
    render(<Page />);
    const opener = screen.getByRole("button", { name: "Открыть" });
    await user.click(opener);
    const dialog = screen.getByRole("dialog", { name: "Настройки" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Имя" }));
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  test("Tab and Shift+Tab stay inside, and focus moved behind the dialog comes back into it", async () => {
    const user = userEvent.setup();
    render(<Page />);
    await user.click(screen.getByRole("button", { name: "Открыть" }));
    const field = screen.getByRole("textbox", { name: "Имя" });
    const more = screen.getByRole("button", { name: "Ещё" });
    await user.tab();
    expect(document.activeElement).toBe(more);
    await user.tab();
    expect(document.activeElement).toBe(field);
    await user.tab({ shift: true });
    expect(document.activeElement).toBe(more);
    act(() => screen.getByRole("button", { name: "За окном" }).focus());
    expect(screen.getByRole("dialog").contains(document.activeElement)).toBe(true);
  });

  test("a press on the backdrop closes it, a press inside does not", async () => {
    const onClose = vi.fn();
    render(<Page onClose={onClose} />);
    fireEvent.click(screen.getByRole("button", { name: "Открыть" }));
    fireEvent.mouseDown(screen.getByRole("textbox", { name: "Имя" }));
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.querySelector(".modal-backdrop")!);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  test("Escape closes only the newest of two dialogs, and a control that uses Escape keeps it open", async () => {
    const user = userEvent.setup();
    render(<Page />);
    await user.click(screen.getByRole("button", { name: "Открыть" }));
    const more = screen.getByRole("button", { name: "Ещё" });
    await user.click(more);
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Внутри" }));
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog", { name: "Вложенный" })).toBeNull();
    expect(screen.getByRole("dialog", { name: "Настройки" })).toBeTruthy();
    expect(document.activeElement).toBe(more);

    const field = screen.getByRole("textbox", { name: "Имя" });
    field.addEventListener("keydown", (e) => e.key === "Escape" && e.preventDefault(), { once: true });
    await user.click(field);
    await user.keyboard("{Escape}");
    expect(screen.getByRole("dialog", { name: "Настройки" })).toBeTruthy();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  test("a pop-up without a backdrop closes on a press outside it, not on the press that opened it", async () => {
    vi.useFakeTimers();
    try {
      const onClose = vi.fn();
      render(<Page modal={false} onClose={onClose} />);
      const opener = screen.getByRole("button", { name: "Открыть" });
      fireEvent.mouseDown(opener);
      fireEvent.click(opener);
      const dialog = screen.getByRole("dialog", { name: "Настройки" });
      expect(dialog.getAttribute("aria-modal")).toBeNull();
      fireEvent.mouseDown(document.body);
      expect(onClose).not.toHaveBeenCalled();
      act(() => vi.advanceTimersByTime(1));
      fireEvent.mouseDown(screen.getByRole("textbox", { name: "Имя" }));
      expect(onClose).not.toHaveBeenCalled();
      fireEvent.mouseDown(screen.getByRole("button", { name: "За окном" }));
      expect(onClose).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("Menu", () => {
  function Row({ onPick }: { onPick: (id: string) => void }) {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button type="button" onClick={() => setOpen(true)}>
          Чат
        </button>
        {open && (
          <Menu
            items={[
              { id: "pin", text: "Закрепить" },
              { id: "rename", text: "Переименовать" },
              "-",
              { id: "delete", text: "Удалить" },
            ]}
            onPick={onPick}
            onClose={() => setOpen(false)}
          />
        )}
      </>
    );
  }

  test("the first item takes the focus, the arrows walk the items round, Enter picks and gives the focus back", async () => {
    const user = userEvent.setup();
    const onPick = vi.fn();
    render(<Row onPick={onPick} />);
    const row = screen.getByRole("button", { name: "Чат" });
    await user.click(row);
    const focused = () => document.activeElement?.textContent;
    expect(focused()).toBe("Закрепить");
    for (const [key, text] of [
      ["{ArrowDown}", "Переименовать"],
      ["{ArrowDown}", "Удалить"],
      ["{ArrowDown}", "Закрепить"],
      ["{ArrowUp}", "Удалить"],
      ["{Home}", "Закрепить"],
      ["{End}", "Удалить"],
    ]) {
      await user.keyboard(key);
      expect(focused()).toBe(text);
    }
    await user.keyboard("{ArrowUp}{Enter}");
    expect(onPick).toHaveBeenCalledWith("rename");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(row);
  });

  test("Escape and Tab close it without a pick, the focus back on the opener", async () => {
    const user = userEvent.setup();
    const onPick = vi.fn();
    render(<Row onPick={onPick} />);
    const row = screen.getByRole("button", { name: "Чат" });
    for (const key of ["{Escape}", "{Tab}"]) {
      await user.click(row);
      expect(screen.getByRole("menu")).toBeTruthy();
      await user.keyboard(key);
      expect(screen.queryByRole("menu")).toBeNull();
      expect(document.activeElement).toBe(row);
    }
    expect(onPick).not.toHaveBeenCalled();
  });
});

describe("controls", () => {
  test("an icon button takes its name and tooltip from one label, or the tooltip from a hint", () => {
    render(
      <>
        <IconButton label="Закрыть" icon="close" />
        <IconButton label="Новый чат" hint="Новый чат · Ctrl+N" icon="plus" />
      </>,
    );
    const close = screen.getByRole("button", { name: "Закрыть" });
    expect(close.title).toBe("Закрыть");
    expect(close.className).toBe("icon-btn");
    expect(screen.getByRole("button", { name: "Новый чат" }).title).toBe("Новый чат · Ctrl+N");
  });

  test("a segmented choice is one radio group: Tab reaches the chosen one, the arrows move the choice", async () => {
    const user = userEvent.setup();
    function Choice() {
      const [v, setV] = useState<"a" | "b" | "c">("b");
      return (
        <Segmented
          label="Вид"
          value={v}
          onChange={setV}
          options={[
            ["a", "Один"],
            ["b", "Два"],
            ["c", "Три"],
          ]}
        />
      );
    }
    render(<Choice />);
    expect(screen.getByRole("radiogroup", { name: "Вид" })).toBeTruthy();
    await user.tab();
    expect(document.activeElement).toBe(screen.getByRole("radio", { name: "Два" }));
    for (const [key, name] of [
      ["{ArrowRight}", "Три"],
      ["{ArrowRight}", "Один"],
      ["{ArrowLeft}", "Три"],
      ["{Home}", "Один"],
      ["{End}", "Три"],
    ]) {
      await user.keyboard(key);
      const radio = screen.getByRole("radio", { name });
      expect(radio.getAttribute("aria-checked")).toBe("true");
      expect(document.activeElement).toBe(radio);
      expect(screen.getAllByRole("radio").filter((r) => r.tabIndex === 0)).toEqual([radio]);
    }
  });

  test("a choice that cannot be taken is not reached by Tab and the arrows pass it by", async () => {
    const user = userEvent.setup();
    function Choice() {
      const [v, setV] = useState<number | undefined>(undefined);
      return (
        <Segmented
          label="Качество"
          value={v}
          onChange={setV}
          optionDisabled={(n) => n % 2 === 1}
          options={[
            [1, "Один"],
            [2, "Два"],
            [3, "Три"],
            [4, "Четыре"],
          ]}
        />
      );
    }
    render(<Choice />);
    expect((screen.getByRole("radio", { name: "Три" }) as HTMLButtonElement).disabled).toBe(true);
    await user.tab();
    expect(document.activeElement).toBe(screen.getByRole("radio", { name: "Два" }));
    // With none chosen the arrows step from the focused one, as from a chosen one.
    for (const [key, name] of [
      ["{ArrowRight}", "Четыре"],
      ["{ArrowRight}", "Два"],
      ["{ArrowLeft}", "Четыре"],
      ["{Home}", "Два"],
      ["{End}", "Четыре"],
    ]) {
      await user.keyboard(key);
      const radio = screen.getByRole("radio", { name });
      expect(radio.getAttribute("aria-checked")).toBe("true");
      expect(document.activeElement).toBe(radio);
    }
  });

  test("a switch is a labelled check box with the switch role", async () => {
    const onChange = vi.fn();
    render(
      <Switch checked={false} onChange={onChange}>
        Запускать при входе
      </Switch>,
    );
    await userEvent.click(screen.getByRole("switch", { name: "Запускать при входе" }));
    expect(onChange).toHaveBeenCalledWith(true);
  });

  test("a field names its control, shows the hint, and the error in place of the hint", () => {
    const { rerender } = render(
      <Field label="Название" hint="До 60 знаков">
        <input />
      </Field>,
    );
    const box = screen.getByRole("textbox", { name: "Название" });
    expect(document.getElementById(box.getAttribute("aria-describedby")!)?.textContent).toBe("До 60 знаков");
    rerender(
      <Field label="Название" hint="До 60 знаков" error="Укажите название">
        <input />
      </Field>,
    );
    expect(screen.queryByText("До 60 знаков")).toBeNull();
    expect(screen.getByRole("alert").textContent).toBe("Укажите название");
    expect(screen.getByRole("textbox", { name: "Название" }).getAttribute("aria-invalid")).toBe("true");
    expect(screen.getByText("Название").closest(".field")?.classList.contains("has-error")).toBe(true);
  });

  test("a group of fields is named by its label and described by its hint, then by the error", () => {
    const group = (error?: string) => (
      <FieldGroup label="Голос героя" hint="Прозвучит в сценах" error={error}>
        <select aria-label="Голос" />
        <button type="button">Послушать</button>
      </FieldGroup>
    );
    const { rerender } = render(group());
    const box = screen.getByRole("group", { name: "Голос героя" });
    const described = () => document.getElementById(box.getAttribute("aria-describedby")!)?.textContent;
    expect(described()).toBe("Прозвучит в сценах");
    rerender(group("Выберите голос"));
    expect(screen.queryByText("Прозвучит в сценах")).toBeNull();
    expect(described()).toBe("Выберите голос");
    expect(box.classList.contains("has-error")).toBe(true);
  });

  test("a field's suffix stands after the control on its line, and the label still names the control", () => {
    render(
      <Field label="Адрес" suffix={<span>.site.localhost</span>} error="Занят">
        <input />
      </Field>,
    );
    const box = screen.getByRole("textbox", { name: "Адрес" });
    expect(box.parentElement?.className).toBe("field-row");
    expect(box.nextElementSibling?.textContent).toBe(".site.localhost");
    expect(box.getAttribute("aria-invalid")).toBe("true");
  });

  test("an error line says nothing without an error and the user's text of a thrown one", () => {
    const { container, rerender } = render(<ErrorLine error={null} />);
    expect(container.innerHTML).toBe("");
    rerender(<ErrorLine error={new Error("boom")} />);
    expect(screen.getByRole("alert").textContent).not.toBe("");
  });

  test("a chip's remove button is named and calls back", async () => {
    const onRemove = vi.fn();
    render(
      <Chip onRemove={onRemove} removeLabel="Убрать файл">
        отчёт.pdf
      </Chip>,
    );
    await userEvent.click(screen.getByRole("button", { name: "Убрать файл" }));
    expect(onRemove).toHaveBeenCalledTimes(1);
  });

  test("a toggle chip is a button that says whether it is pressed, and a press asks for the other state", async () => {
    const user = userEvent.setup();
    const asked = vi.fn();
    function Search({ disabled = false }: { disabled?: boolean }) {
      const [on, setOn] = useState(false);
      return (
        <ToggleChip
          icon="globe"
          on={on}
          disabled={disabled}
          onToggle={(next) => {
            asked(next);
            setOn(next);
          }}
        >
          Поиск
        </ToggleChip>
      );
    }
    const { unmount } = render(<Search />);
    const chip = screen.getByRole("button", { name: "Поиск", pressed: false });
    await user.click(chip);
    expect(chip.getAttribute("aria-pressed")).toBe("true");
    expect(chip.classList.contains("on")).toBe(true);
    await user.keyboard(" ");
    expect(screen.getByRole("button", { name: "Поиск", pressed: false })).toBe(chip);
    expect(asked.mock.calls).toEqual([[true], [false]]);
    unmount();
    render(<Search disabled />);
    await user.click(screen.getByRole("button", { name: "Поиск" }));
    expect(asked).toHaveBeenCalledTimes(2);
  });
});
