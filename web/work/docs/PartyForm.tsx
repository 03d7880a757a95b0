// The form of one party's requisites. A field shows its own check's error once it was left and while
// it is not empty; an error the service gave for the field shows in any case and wins.
import { useState } from "react";
import { Field, FieldGroup } from "../../core/ui/kit/Field";
import { Segmented } from "../../core/ui/kit/Segmented";
import {
  BANK_FIELDS,
  CONTACT_FIELDS,
  KIND_LABELS,
  MAIN_FIELDS,
  numericInput,
  validateParty,
  type FieldErrors,
  type FieldSpec,
  type Party,
  type PartyField,
} from "./requisites";

export interface PartyFormProps {
  party: Party;
  onChange: (party: Party) => void;
  /** The bank fields are required. */
  bank?: boolean;
  /** Show the bank fields from the start. */
  bankOpen?: boolean;
  /** Show phone and e-mail. */
  contacts?: boolean;
  /** The service's errors for this party, by field key. */
  errors?: FieldErrors;
}

export function PartyForm({
  party,
  onChange,
  bank = false,
  bankOpen = false,
  contacts = false,
  errors = {},
}: PartyFormProps) {
  const kind = party.kind ?? "ooo";
  const [left, setLeft] = useState<ReadonlySet<PartyField>>(() => new Set());
  const [open, setOpen] = useState(() => bankOpen || !!party.rs || !!party.bik);
  const own = validateParty(party, { bank });

  const errorOf = (key: PartyField): string | undefined => {
    if (errors[key]) return errors[key];
    const value = party[key] ?? "";
    return left.has(key) && value.trim() !== "" ? own[key] : undefined;
  };

  const field = (f: FieldSpec) => (
    <Field
      key={f.key + f.label}
      className={f.wide ? "pf-field wide" : "pf-field"}
      label={f.label}
      error={errorOf(f.key)}
    >
      <input
        value={party[f.key] ?? ""}
        placeholder={f.placeholder}
        inputMode={f.numeric ? "numeric" : undefined}
        onChange={(e) =>
          onChange({ ...party, [f.key]: f.numeric ? numericInput(e.target.value) : e.target.value })
        }
        onBlur={() => setLeft((s) => (s.has(f.key) ? s : new Set(s).add(f.key)))}
      />
    </Field>
  );

  const showBankSection = bank || kind !== "person";
  const bankShown = bank || open;
  return (
    <div className="party-form">
      <FieldGroup className="pf-field field-inline pf-kind" label="Кто">
        <Segmented
          label="Кто"
          options={KIND_LABELS}
          value={kind}
          onChange={(k) => onChange({ ...party, kind: k })}
        />
      </FieldGroup>
      <div className="pf-grid">{MAIN_FIELDS.filter((f) => f.kinds.includes(kind)).map(field)}</div>
      {showBankSection && (
        <>
          {!bank && (
            <button
              type="button"
              className="link pf-toggle"
              aria-expanded={open}
              onClick={() => setOpen((o) => !o)}
            >
              {open ? "Скрыть банковские реквизиты" : "Банковские реквизиты"}
            </button>
          )}
          {bankShown && <div className="pf-grid">{BANK_FIELDS.map(field)}</div>}
        </>
      )}
      {contacts && <div className="pf-grid">{CONTACT_FIELDS.map(field)}</div>}
    </div>
  );
}
