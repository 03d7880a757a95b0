import { describe, expect, test } from "vitest";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { PartyForm } from "./PartyForm";
import { ItemTable } from "./ItemTable";
import { moneyLine } from "./DocumentsView";
import type { Item } from "./money";
import type { FieldErrors, Party } from "./requisites";

function Party_({ start, errors, bank }: { start: Party; errors?: FieldErrors; bank?: boolean }) {
  const [p, setP] = useState(start);
  return <PartyForm party={p} onChange={setP} errors={errors} bank={bank} />;
}

describe("party form", () => {
  test("a wrong ИНН is marked only once the field was left, and no longer once it is emptied", async () => {
    const user = userEvent.setup();
    render(<Party_ start={{ kind: "ooo", name: "" }} />);
    const inn = screen.getByLabelText("ИНН");
    await user.type(inn, "7708123451");
    expect(screen.queryByText("ИНН с ошибкой: не сходится контрольная цифра")).toBeNull();
    await user.tab();
    expect(screen.getByText("ИНН с ошибкой: не сходится контрольная цифра")).toBeTruthy();
    expect(inn.getAttribute("aria-invalid")).toBe("true");
    await user.clear(inn);
    expect(screen.queryByText(/ИНН/, { selector: ".errline" })).toBeNull();
    // The empty required name is never marked inside the form.
    expect(screen.queryByText("Укажите название")).toBeNull();
  });

  test("a service error shows at once and wins over the page's own", () => {
    render(<Party_ start={{ kind: "ooo", name: "Р", inn: "7708123451" }} errors={{ inn: "X" }} />);
    expect(screen.getByText("X")).toBeTruthy();
    expect(screen.queryByText(/контрольная цифра/)).toBeNull();
  });

  test("numeric fields keep digits, Latin letters and spaces; a kind change keeps the fields", async () => {
    const user = userEvent.setup();
    render(<Party_ start={{ kind: "ooo", name: "Ромашка" }} />);
    await user.type(screen.getByLabelText("КПП"), "77-17AB/001ж");
    expect((screen.getByLabelText("КПП") as HTMLInputElement).value).toBe("7717AB001");
    await user.click(screen.getByRole("radio", { name: "ИП" }));
    expect((screen.getByLabelText("ФИО полностью") as HTMLInputElement).value).toBe("Ромашка");
    expect(screen.queryByLabelText("КПП")).toBeNull();
    expect(screen.getByLabelText("ОГРНИП")).toBeTruthy();
  });

  test("bank fields: behind a toggle unless required; a private person has none unless required", async () => {
    const user = userEvent.setup();
    const { unmount } = render(<Party_ start={{ kind: "ooo", name: "" }} />);
    expect(screen.queryByLabelText("БИК")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Банковские реквизиты" }));
    expect(screen.getByLabelText("БИК")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Скрыть банковские реквизиты" })).toBeTruthy();
    unmount();
    const person = render(<Party_ start={{ kind: "person", name: "" }} />);
    expect(screen.queryByRole("button", { name: "Банковские реквизиты" })).toBeNull();
    person.unmount();
    render(<Party_ start={{ kind: "person", name: "" }} bank />);
    expect(screen.getByLabelText("Расчётный счёт")).toBeTruthy();
  });
});

function Items_({ start }: { start: Item[] }) {
  const [items, setItems] = useState(start);
  return (
    <>
      <ItemTable items={items} onChange={setItems} error="Нет позиций" />
      <output data-testid="items">{JSON.stringify(items)}</output>
    </>
  );
}

const items = () => JSON.parse(screen.getByTestId("items").textContent!) as Item[];

describe("item table", () => {
  test("1,5 reads as 1.5 while the text stays as typed; a price of 1,005 sums to 1,01 ₽", async () => {
    const user = userEvent.setup();
    render(<Items_ start={[{ name: "a", qty: 1, unit: "шт.", price: 0 }]} />);
    const qty = screen.getByLabelText("Количество");
    await user.clear(qty);
    await user.type(qty, "1,");
    expect((qty as HTMLInputElement).value).toBe("1,");
    await user.type(qty, "5");
    expect(items()[0].qty).toBe(1.5);
    await user.clear(qty);
    await user.type(qty, "1");
    await user.type(screen.getByLabelText("Цена"), "1,005");
    expect(items()[0].price).toBe(1.005);
    expect(screen.getByText(/^1,01\s₽$/)).toBeTruthy();
    expect(screen.getByText("Нет позиций")).toBeTruthy();
  });

  test("removing the last row leaves one empty row; adding appends one", async () => {
    const user = userEvent.setup();
    render(<Items_ start={[{ name: "a", qty: 2, unit: "ч", price: 5 }]} />);
    await user.click(screen.getByRole("button", { name: "Добавить строку" }));
    expect(items()).toHaveLength(2);
    await user.click(screen.getAllByRole("button", { name: "Убрать строку" })[0]);
    await user.click(screen.getAllByRole("button", { name: "Убрать строку" })[0]);
    expect(items()).toEqual([{ name: "", qty: 1, unit: "шт.", price: 0 }]);
    expect((screen.getByLabelText("Цена") as HTMLInputElement).value).toBe("");
  });
});

test.each([
  ["45 000,50", "45\u00a0000,50\u00a0₽ - сорок пять тысяч рублей 50 копеек"],
  ["1000000000000000", "1\u00a0000\u00a0000\u00a0000\u00a0000\u00a0000,00\u00a0₽ - Слишком большое число"],
  ["0", null],
  ["", null],
])("the line under a money field of %j", (text, line) => expect(moneyLine(text)).toBe(line));
