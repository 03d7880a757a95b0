// The item table of a document: name, quantity, unit and price per row, each row's sum as the totals
// count it. Rows are memoised and the change callback is stable, so a keystroke in one price redraws
// that row only, whatever the length of the table.
import { memo, useCallback, useEffect, useRef, useState } from "react";
import { formatRoubles, itemTotals, newItem, readNumber, type Item, type VatSetting } from "./money";
import { IconButton } from "../../core/ui/kit/IconButton";

const NO_VAT: VatSetting = { mode: "none", rate: 0 };

/**
 * A number typed as text: the text stays as typed ("1," while the user types "1,5") and the number
 * read from it goes up; a new number from outside replaces the text.
 */
function NumberInput({
  value,
  onValue,
  label,
  placeholder,
  blankZero,
}: {
  value: number;
  onValue: (v: number) => void;
  label: string;
  placeholder?: string;
  blankZero?: boolean;
}) {
  const shown = (v: number) => (blankZero && v === 0 ? "" : String(v).replace(".", ","));
  const [text, setText] = useState(() => shown(value));
  useEffect(() => {
    setText((t) => (readNumber(t) === value ? t : shown(value)));
  }, [value]);
  return (
    <input
      aria-label={label}
      inputMode="decimal"
      placeholder={placeholder}
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        onValue(readNumber(e.target.value));
      }}
    />
  );
}

interface RowProps {
  index: number;
  item: Item;
  sum: number;
  onItem: (index: number, item: Item) => void;
  onRemove: (index: number) => void;
}

const Row = memo(function Row({ index, item, sum, onItem, onRemove }: RowProps) {
  return (
    <tr>
      <td className="it-name">
        <input
          aria-label="Наименование"
          placeholder="Услуга или товар"
          value={item.name}
          onChange={(e) => onItem(index, { ...item, name: e.target.value })}
        />
      </td>
      <td className="it-qty">
        <NumberInput label="Количество" value={item.qty} onValue={(qty) => onItem(index, { ...item, qty })} />
      </td>
      <td className="it-unit">
        <input
          aria-label="Единица"
          value={item.unit}
          onChange={(e) => onItem(index, { ...item, unit: e.target.value })}
        />
      </td>
      <td className="it-price">
        <NumberInput
          label="Цена"
          placeholder="0"
          blankZero
          value={item.price}
          onValue={(price) => onItem(index, { ...item, price })}
        />
      </td>
      <td className="it-sum">{formatRoubles(sum)}</td>
      <td className="it-del">
        <IconButton label="Убрать строку" onClick={() => onRemove(index)}>
          ×
        </IconButton>
      </td>
    </tr>
  );
});

export interface ItemTableProps {
  items: Item[];
  onChange: (items: Item[]) => void;
  error?: string;
}

export function ItemTable({ items, onChange, error }: ItemTableProps) {
  // The callbacks read the latest list through a ref, so they stay the same across renders.
  const latest = useRef({ items, onChange });
  latest.current = { items, onChange };
  const onItem = useCallback((index: number, item: Item) => {
    const { items, onChange } = latest.current;
    onChange(items.map((it, i) => (i === index ? item : it)));
  }, []);
  const onRemove = useCallback((index: number) => {
    const { items, onChange } = latest.current;
    const rest = items.filter((_, i) => i !== index);
    onChange(rest.length ? rest : [newItem()]);
  }, []);
  const { lines } = itemTotals(items, NO_VAT);
  return (
    <div className="item-table">
      <table>
        <thead>
          <tr>
            <th>Наименование</th>
            <th>Кол-во</th>
            <th>Ед.</th>
            <th>Цена, ₽</th>
            <th>Сумма</th>
            <th aria-hidden="true" />
          </tr>
        </thead>
        <tbody>
          {items.map((item, i) => (
            <Row key={i} index={i} item={item} sum={lines[i].sum} onItem={onItem} onRemove={onRemove} />
          ))}
        </tbody>
      </table>
      <button type="button" className="link" onClick={() => onChange([...items, newItem()])}>
        Добавить строку
      </button>
      {error && <p className="err">{error}</p>}
    </div>
  );
}
