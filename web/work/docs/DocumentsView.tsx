// The documents view: a form for one of nine business documents (or a description spread over it by
// the service), the composed document with its files and text, the history and the saved requisites.
import { useCallback, useEffect, useRef, useState } from "react";
import "./docs.css";
import { askConfirm } from "../../core/desktop";
import { showToast } from "../../core/events";
import { useTimer } from "../../core/service/clock";
import { DocsHeader, type DocsTab } from "./chrome";
import { Segmented } from "../../core/ui/kit/Segmented";
import { useRadioGroup } from "../../core/ui/kit/useRadioGroup";
import { ItemTable } from "./ItemTable";
import { PartyForm } from "./PartyForm";
import { RequisitesTab } from "./RequisitesTab";
import { ResultCard } from "./ResultCard";
import { HistoryTab } from "./HistoryTab";
import type { ComposedDoc, DocModel } from "./composed";
import { amountInWordsShown, formatRoubles, itemTotals, readNumber, VAT_RATES, type VatMode } from "./money";
import { displayName, firstError, newParty, partyCopy, validateParty, type FieldErrors } from "./requisites";
import {
  composeDoc,
  deleteDoc,
  errorsUnder,
  fieldErrorsOf,
  loadDocs,
  messageOf,
  openDoc,
  saveDocText,
  saveRequisites,
  spreadText,
  type DocsData,
} from "./service";
import {
  composeBody,
  newForm,
  otherRole,
  ownTitle,
  switchTemplate,
  templateOf,
  TEMPLATES,
  type DocForm,
  type DocTemplate,
  type TemplateField,
} from "./templates";
import { Field, FieldGroup, type FieldProps } from "../../core/ui/kit/Field";

type Busy = "none" | "spreading" | "composing" | "saving";

const EMPTY: DocsData = { requisites: [], history: [], counterparties: [] };
const OTHER_CHOICE = "__other__";
const WORDS_MAX = 4000;
const MODES = [
  ["form", "Заполнить форму"],
  ["words", "Описать словами"],
] as const;
const VAT_MODES: readonly (readonly [VatMode, string])[] = [
  ["none", "Без НДС"],
  ["in", "НДС в цене"],
  ["over", "НДС сверху"],
];

const SERVICES_HINT =
  "Например: договор с ИП Петровым на настройку рекламы в Директе, 45 000 ₽ за настройку и 25 000 ₽ в месяц за ведение 3 месяца, аванс 50%, срок до конца января";

/** Number and money fields take only digits, dots, commas and white space. */
const amountInput = (text: string) => text.replace(/[^\d.,\s]+/g, "");

/** Under a money field: the amount and its words, when it is above 0. */
export function moneyLine(text: string): string | null {
  const v = readNumber(text);
  return v > 0 ? `${formatRoubles(v)} - ${amountInWordsShown(v)}` : null;
}

export function DocumentsView() {
  const [tab, setTab] = useState<DocsTab>("new");
  const [data, setData] = useState<DocsData>(EMPTY);
  const [form, setForm] = useState<DocForm>(() => newForm(TEMPLATES[0]));
  // The saved requisites chosen as the own party (null: none), and whether the own party is edited
  // in place (a new party, or a saved one changed for this document).
  const [chosenId, setChosenId] = useState<string | null>(null);
  const [inPlace, setInPlace] = useState(true);
  const [saveOwn, setSaveOwn] = useState(true);
  const [mode, setMode] = useState<"form" | "words">("form");
  const [words, setWords] = useState("");
  const [busy, setBusy] = useState<Busy>("none");
  const [errorLine, setErrorLine] = useState("");
  const [fieldErrors, setFieldErrors] = useState<FieldErrors>({});
  const [result, setResult] = useState<ComposedDoc | null>(null);
  const formTop = useRef<HTMLElement>(null);
  const resultRef = useRef<HTMLDivElement>(null);
  const template = templateOf(form.template);

  // The latest own-party state, for the load that may choose the first saved requisites; once the
  // user has chosen "+ Другие реквизиты" or opened a document, a load no longer chooses for them.
  const ownState = useRef({ chosenId, inPlace, own: form.own });
  ownState.current = { chosenId, inPlace, own: form.own };
  const ownPicked = useRef(false);

  const reload = useCallback(async () => {
    try {
      const next = await loadDocs();
      setData(next);
      const s = ownState.current;
      // Nothing chosen yet and nothing typed in place: the first saved requisites become the own party.
      const untouched = s.chosenId === null && s.inPlace && !(s.own.name ?? "").trim();
      if (next.requisites.length && untouched && !ownPicked.current) {
        const first = next.requisites[0];
        setChosenId(first.id ?? null);
        setInPlace(false);
        setForm((f) => ({ ...f, own: partyCopy(first) }));
      }
    } catch (e) {
      showToast(messageOf(e, "Не получилось загрузить документы"));
    }
  }, []);

  useEffect(() => {
    void reload();
  }, [reload]);

  // Scrolls once the result or the new form has rendered; the latest one asked for wins.
  const scrollLater = useTimer();
  const scrollToResult = () =>
    scrollLater.start(60, () => resultRef.current?.scrollIntoView({ block: "start" }));

  const patch = (p: Partial<DocForm>) => setForm((f) => ({ ...f, ...p }));
  const setField = (key: string, value: string) =>
    setForm((f) => ({ ...f, fields: { ...f.fields, [key]: value } }));

  const clearShown = () => {
    setErrorLine("");
    setFieldErrors({});
    setResult(null);
  };

  const pickTemplate = (t: DocTemplate) => {
    if (t.id === form.template) return;
    setForm((f) => switchTemplate(f, t));
    clearShown();
    if (!t.ai) setMode("form");
  };
  const templates = useRadioGroup({
    label: "Вид документа",
    values: TEMPLATES,
    value: template,
    onChange: pickTemplate,
  });

  const chooseOwn = (value: string) => {
    ownPicked.current = true;
    if (value === OTHER_CHOICE) {
      setChosenId(null);
      setInPlace(true);
      patch({ own: newParty() });
      return;
    }
    const saved = data.requisites.find((r) => r.id === value);
    if (!saved) return;
    setChosenId(value);
    setInPlace(false);
    patch({ own: partyCopy(saved) });
  };

  const ownBank = template.bank && form.weFirst;
  const otherBank = template.bank && !form.weFirst;

  const spread = async () => {
    setBusy("spreading");
    setErrorLine("");
    try {
      const got = await spreadText(template.id, words.trim());
      setForm((f) => ({
        ...f,
        number: got.number ?? f.number,
        city: got.city ?? f.city,
        date: got.date ?? f.date,
        fields: { ...f.fields, ...got.fields },
        items: got.items ?? f.items,
        vat: got.vat ?? f.vat,
        other: got.other && template.other === "party" ? { ...newParty(), ...got.other } : f.other,
      }));
      setMode("form");
      showToast("Разложил описание по полям - проверьте и дополните");
    } catch (e) {
      setErrorLine(messageOf(e, "Не получилось"));
    } finally {
      setBusy("none");
    }
  };

  const compose = async () => {
    setErrorLine("");
    setFieldErrors({});
    setBusy("composing");
    try {
      let body = form;
      if (
        inPlace &&
        saveOwn &&
        Object.keys(validateParty(form.own, { bank: ownBank, strict: true })).length === 0
      ) {
        try {
          const id = await saveRequisites(chosenId ? { ...form.own, id: chosenId } : form.own);
          setChosenId(id || null);
          setInPlace(!id);
          body = { ...form, own: partyCopy(form.own) };
        } catch (e) {
          // The document is composed all the same; the user learns that the requisites were not kept.
          showToast("Реквизиты не сохранены: " + messageOf(e, "Не получилось сохранить"));
        }
      }
      try {
        const doc = await composeDoc(composeBody(body, result?.id));
        setResult(doc);
        scrollToResult();
      } catch (e) {
        setFieldErrors(fieldErrorsOf(e));
        setErrorLine(messageOf(e, "Не получилось"));
      }
      void reload();
    } finally {
      setBusy("none");
    }
  };

  const saveText = async (model: DocModel) => {
    if (!result) return;
    setBusy("saving");
    try {
      const doc = await saveDocText(result.id, model);
      setResult(doc);
      showToast("Правки сохранены - файлы уже с ними");
      void reload();
    } catch (e) {
      showToast(messageOf(e, "Не получилось сохранить"));
    } finally {
      setBusy("none");
    }
  };

  const newOfKind = () => {
    setForm((f) => ({ ...newForm(templateOf(f.template)), own: f.own }));
    clearShown();
    scrollLater.start(0, () => formTop.current?.scrollIntoView({ block: "start" }));
  };

  const openFromHistory = async (d: ComposedDoc) => {
    try {
      const doc = await openDoc(d.id);
      const t = templateOf(doc.template);
      const base = newForm(t);
      const f = doc.form ?? base;
      setForm({
        ...base,
        ...f,
        template: t.id,
        own: { ...newParty(), ...partyCopy(f.own ?? {}) },
        other: t.other === "party" ? { ...newParty(), ...(f.other ?? {}) } : null,
        fields: { ...base.fields, ...f.fields },
        items: Array.isArray(f.items) && f.items.length ? f.items : base.items,
      });
      ownPicked.current = true;
      setChosenId(null);
      setInPlace(true);
      setMode("form");
      setErrorLine("");
      setFieldErrors({});
      setResult(doc);
      setTab("new");
      scrollToResult();
    } catch (e) {
      showToast(messageOf(e, "Не получилось открыть"));
    }
  };

  const deleteFromHistory = async (d: ComposedDoc) => {
    if (!(await askConfirm("Удалить документ из истории?", { danger: true, ok: "Удалить" }))) return;
    try {
      await deleteDoc(d.id);
      setResult((r) => (r?.id === d.id ? null : r));
    } catch (e) {
      showToast(messageOf(e, "Не получилось удалить"));
    }
    void reload();
  };

  const named = form.items.filter((it) => it.name !== "");
  const totals = template.items && named.length ? itemTotals(named, form.vat) : null;
  const fieldError = (key: string) => fieldErrors["f." + key];

  const templateField = (f: TemplateField) => {
    const value = form.fields[f.key] ?? "";
    const error = fieldError(f.key);
    let control: FieldProps["children"];
    if (f.type === "textarea") {
      control = (
        <textarea
          rows={3}
          maxLength={4000}
          placeholder={f.placeholder}
          value={value}
          onChange={(e) => setField(f.key, e.target.value)}
        />
      );
    } else if (f.type === "select") {
      control = (
        <select value={value} onChange={(e) => setField(f.key, e.target.value)}>
          {(f.options ?? []).map(([v, label]) => (
            <option key={v} value={v}>
              {label}
            </option>
          ))}
        </select>
      );
    } else {
      const numeric = f.type === "number" || f.type === "money";
      control = (
        <input
          type={f.type === "date" ? "date" : "text"}
          inputMode={numeric ? "decimal" : undefined}
          placeholder={f.placeholder}
          value={value}
          onChange={(e) => setField(f.key, numeric ? amountInput(e.target.value) : e.target.value)}
        />
      );
    }
    return (
      <Field
        key={f.key}
        className={f.type === "textarea" ? "pf-field wide" : "pf-field"}
        label={
          <>
            {f.label}
            {!f.required && <small className="muted"> необязательно</small>}
          </>
        }
        hint={f.type === "money" ? moneyLine(value) : null}
        error={error}
      >
        {control}
      </Field>
    );
  };

  const ownErrors = errorsUnder(fieldErrors, "own");
  const summaryError =
    firstError(ownErrors) ?? firstError(validateParty(form.own, { bank: ownBank, strict: true }));

  const ownBlock = (
    <fieldset className="docs-party">
      <legend>{ownTitle(template, form.weFirst)}</legend>
      {data.requisites.length > 0 && (
        <select
          aria-label="Наши реквизиты"
          value={chosenId ?? OTHER_CHOICE}
          onChange={(e) => chooseOwn(e.target.value)}
        >
          {data.requisites.map((r) => (
            <option key={r.id} value={r.id}>
              {displayName(r)}
            </option>
          ))}
          <option value={OTHER_CHOICE}>+ Другие реквизиты</option>
        </select>
      )}
      {inPlace ? (
        <>
          <PartyForm
            key={"own-" + (chosenId ?? "new")}
            party={form.own}
            onChange={(own) => patch({ own })}
            bank={ownBank}
            bankOpen
            contacts={["offer", "claim", "statement"].includes(template.id)}
            errors={ownErrors}
          />
          <label className="docs-check">
            <input type="checkbox" checked={saveOwn} onChange={(e) => setSaveOwn(e.target.checked)} />
            Сохранить в «Мои реквизиты»
          </label>
        </>
      ) : (
        <div className="docs-summary">
          <span>
            {displayName(form.own)}
            {form.own.inn ? " · ИНН " + form.own.inn : ""}
            {form.own.rs ? " · р/с есть" : ""}
          </span>
          <button type="button" className="link" onClick={() => setInPlace(true)}>
            Изменить для этого документа
          </button>
          {summaryError && <p className="err">{summaryError}</p>}
        </div>
      )}
    </fieldset>
  );

  const otherBlock = template.other === "party" && form.other && (
    <fieldset className="docs-party">
      <legend>{otherRole(template, form.weFirst)}</legend>
      {data.counterparties.length > 0 && (
        <select
          aria-label="Из прошлых документов"
          value=""
          onChange={(e) => {
            const p = data.counterparties[Number(e.target.value)];
            if (p) patch({ other: { ...newParty(), ...partyCopy(p) } });
          }}
        >
          <option value="" disabled>
            Из прошлых документов
          </option>
          {data.counterparties.map((p, i) => (
            <option key={i} value={i}>
              {displayName(p)}
              {p.inn ? " · " + p.inn : ""}
            </option>
          ))}
        </select>
      )}
      <PartyForm
        party={form.other}
        onChange={(other) => patch({ other })}
        bank={otherBank}
        errors={errorsUnder(fieldErrors, "other")}
      />
    </fieldset>
  );

  const composing = busy === "composing";
  const mainLabel = composing
    ? template.ai
      ? "Составляю… около минуты"
      : "Собираю…"
    : result
      ? "Составить заново"
      : template.ai
        ? "Составить документ"
        : "Собрать документ";

  const newTab = (
    <div className="docs-new">
      <section className="docs-card" aria-label="Что составить">
        <h2>Что составить</h2>
        <div className="docs-templates" {...templates.group}>
          {TEMPLATES.map((t, i) => (
            <button
              key={t.id}
              type="button"
              className={"docs-template" + (t.id === template.id ? " on" : "")}
              {...templates.item(i)}
            >
              <strong>{t.label}</strong>
              <span>{t.short}</span>
            </button>
          ))}
        </div>
      </section>

      <section className="docs-card docs-form" aria-label={template.label} ref={formTop}>
        <div className="docs-form-head">
          <h2>{template.label}</h2>
          {template.ai && <Segmented label="Как заполнить" options={MODES} value={mode} onChange={setMode} />}
        </div>

        {mode === "words" && template.ai ? (
          <div className="docs-words">
            <textarea
              aria-label="Описание документа"
              rows={6}
              maxLength={WORDS_MAX}
              placeholder={
                template.id === "services"
                  ? SERVICES_HINT
                  : "Опишите своими словами: кто, кому, что, за сколько и в какой срок"
              }
              value={words}
              onChange={(e) => setWords(e.target.value)}
            />
            <div className="docs-actions">
              <button
                type="button"
                className="primary"
                disabled={busy !== "none" || words.trim().length < 10}
                onClick={spread}
              >
                {busy === "spreading" ? "Разбираю…" : "Разложить по полям"}
              </button>
              <span className="muted small">Дальше проверите поля и составите документ.</span>
            </div>
            {errorLine && <p className="err docs-error">{errorLine}</p>}
          </div>
        ) : (
          <div className="docs-fields">
            {template.swap && (
              <FieldGroup className="pf-field" label="Мы в документе">
                <Segmented
                  label="Мы в документе"
                  options={[
                    [1, template.roles[0]],
                    [2, template.roles[1]],
                  ]}
                  value={form.weFirst ? 1 : 2}
                  onChange={(side) => patch({ weFirst: side === 1 })}
                />
              </FieldGroup>
            )}
            {ownBlock}
            {otherBlock}
            <div className="pf-grid docs-meta">
              <Field className="pf-field" label="Номер">
                <input
                  maxLength={40}
                  placeholder="например, 12"
                  value={form.number}
                  onChange={(e) => patch({ number: e.target.value })}
                />
              </Field>
              <Field className="pf-field" label="Дата">
                <input type="date" value={form.date} onChange={(e) => patch({ date: e.target.value })} />
              </Field>
              {!["invoice", "act", "offer"].includes(template.id) && (
                <Field className="pf-field" label="Город">
                  <input
                    maxLength={80}
                    placeholder="Москва"
                    value={form.city}
                    onChange={(e) => patch({ city: e.target.value })}
                  />
                </Field>
              )}
            </div>
            <div className="pf-grid">{template.fields.map(templateField)}</div>
            {template.items && (
              <ItemTable
                items={form.items}
                onChange={(items) => patch({ items })}
                error={fieldErrors.items}
              />
            )}
            {template.vat && (
              <div className="docs-vat">
                <Segmented
                  label="НДС"
                  options={VAT_MODES}
                  value={form.vat.mode}
                  onChange={(m) => patch({ vat: { ...form.vat, mode: m } })}
                />
                {form.vat.mode !== "none" && (
                  <Segmented
                    label="Ставка НДС"
                    options={VAT_RATES.map((r) => [r, r + "%"] as const)}
                    value={form.vat.rate}
                    onChange={(r) => patch({ vat: { ...form.vat, rate: r } })}
                  />
                )}
              </div>
            )}
            {totals && (
              <div className="docs-totals" aria-label="Итого">
                {form.vat.mode !== "none" && (
                  <div>
                    {totals.vatLabel}: {formatRoubles(totals.vat)}
                  </div>
                )}
                <div className="docs-total">Итого: {formatRoubles(totals.total)}</div>
                <div className="muted">{amountInWordsShown(totals.total, true)}</div>
              </div>
            )}
            {errorLine && <p className="err docs-error">{errorLine}</p>}
            <div className="docs-actions">
              <button type="button" className="primary" disabled={busy !== "none"} onClick={compose}>
                {mainLabel}
              </button>
            </div>
            <p className="muted small docs-note">
              Текст договоров, доверенностей и писем пишет нейросеть, а реквизиты, таблица и подписи
              подставляются из формы. Счёт и акт собираются без нейросети.
            </p>
          </div>
        )}
      </section>

      {result && (
        <div ref={resultRef}>
          <ResultCard
            key={result.id + "|" + result.updated_at}
            doc={result}
            template={templateOf(result.template)}
            saving={busy === "saving"}
            onSaveText={saveText}
            onNewOfKind={newOfKind}
          />
        </div>
      )}
    </div>
  );

  return (
    <div className="view docs-view">
      <DocsHeader
        tab={tab}
        onTab={setTab}
        historyCount={data.history.length}
        requisitesCount={data.requisites.length}
      />
      <div className="docs-body">
        {tab === "new" && newTab}
        {tab === "history" && (
          <HistoryTab history={data.history} onOpen={openFromHistory} onDelete={deleteFromHistory} />
        )}
        {tab === "requisites" && <RequisitesTab requisites={data.requisites} reload={reload} />}
      </div>
    </div>
  );
}
