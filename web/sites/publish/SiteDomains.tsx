// Buying a domain for a published site: the search with prices, the registrant the zones' rules
// require, consent, and the payment page in the system browser. The registrant's data lives only in
// this form's state: it is never stored by the page, cached, logged or sent anywhere but the order.
import { userText } from "../../core/text/errors";
import { useState } from "react";
import { openExternal } from "../../core/desktop";
import { showToast } from "../../core/events";
import { DOMAIN_FIELDS, formatRub, type DomainOffer, type RegistrantKind } from "./domains";
import { orderDomain, searchDomains } from "../service";
import type { Site } from "../siteMeta";
import { Field } from "../../core/ui/kit/Field";
import { useRadioGroup } from "../../core/ui/kit/useRadioGroup";

const OWNER_KINDS = [
  ["person", "Физическое лицо"],
  ["org", "Организация или ИП"],
] as const;

export function SiteDomains({ site }: { site: Site }) {
  const [q, setQ] = useState("");
  const [offers, setOffers] = useState<DomainOffer[] | null>(null);
  const [searchError, setSearchError] = useState("");
  const [chosen, setChosen] = useState<DomainOffer | null>(null);
  const [kind, setKind] = useState<RegistrantKind>("person");
  const kinds = useRadioGroup({
    label: "Владелец",
    values: OWNER_KINDS.map(([id]) => id),
    value: kind,
    onChange: setKind,
  });
  const [values, setValues] = useState<Record<RegistrantKind, Record<string, string>>>({
    person: {},
    org: {},
  });
  const [consent, setConsent] = useState(false);
  const [paying, setPaying] = useState(false);
  const [payError, setPayError] = useState("");

  const search = async () => {
    const text = q.trim();
    if (!text) return;
    setChosen(null);
    setSearchError("");
    try {
      setOffers(await searchDomains(text));
    } catch (e) {
      setOffers(null);
      setSearchError(userText(e));
    }
  };

  const pay = async () => {
    if (!chosen || !consent) return;
    setPaying(true);
    setPayError("");
    try {
      const url = await orderDomain(site.id, chosen.domain, kind, values[kind]);
      if (url) {
        await openExternal(url);
        showToast("Оплата открылась в браузере. После оплаты домен зарегистрируется сам");
      }
    } catch (e) {
      setPayError(userText(e));
    } finally {
      setPaying(false);
    }
  };

  return (
    <div className="sd-root">
      <div className="sp-inline">
        <input
          value={q}
          aria-label="Поиск домена"
          placeholder="kofeinya или кофейня.рф"
          onChange={(e) => setQ(e.target.value)}
          onKeyDown={(e) => e.key === "Enter" && void search()}
        />
        <button type="button" disabled={!q.trim()} onClick={() => void search()}>
          Найти
        </button>
      </div>
      {searchError && <p className="sp-error">{searchError}</p>}
      {offers && (
        <div className="sd-offers" role="group" aria-label="Домены">
          {offers.map((o) => (
            <button
              key={o.domain}
              type="button"
              disabled={!o.buyable}
              className={"sd-offer" + (chosen?.domain === o.domain ? " is-on" : "")}
              aria-pressed={chosen?.domain === o.domain}
              onClick={() => setChosen(o)}
            >
              <b>{o.domain}</b>
              {o.buyable && o.price > 0 ? (
                <span>
                  {formatRub(o.price) + " за год"}
                  <small>{"продление " + formatRub(o.renew) + " в год"}</small>
                </span>
              ) : (
                <span className="sp-muted">{o.note || "недоступен"}</span>
              )}
            </button>
          ))}
        </div>
      )}
      {chosen && (
        <form className="sd-form" onSubmit={(e) => e.preventDefault()} autoComplete="off">
          <h4>{"Администратор домена " + chosen.domain}</h4>
          <p className="sp-muted">
            По правилам зон .ru и .рф домен регистрируется на настоящего владельца - вас или вашу организацию.
            Данные уходят регистратору и проверяются им; домен будет вашим.
          </p>
          <div className="sd-kinds" {...kinds.group}>
            {OWNER_KINDS.map(([id, label], i) => (
              <button key={id} type="button" className={kind === id ? "is-on" : ""} {...kinds.item(i)}>
                {label}
              </button>
            ))}
          </div>
          {DOMAIN_FIELDS[kind].map((f) => (
            <Field key={kind + f.key} className="sp-field" label={f.label} hint={f.hint}>
              <input
                value={values[kind][f.key] ?? ""}
                placeholder={f.placeholder}
                autoComplete="off"
                onChange={(e) =>
                  setValues((all) => ({ ...all, [kind]: { ...all[kind], [f.key]: e.target.value } }))
                }
              />
            </Field>
          ))}
          <label className="sl-check">
            <input type="checkbox" checked={consent} onChange={(e) => setConsent(e.target.checked)} />
            Согласен на передачу указанных персональных данных регистратору доменов для регистрации домена на
            моё имя (или на мою организацию). После регистрации сервис эти данные не хранит.
          </label>
          <button type="button" className="primary" disabled={!consent || paying} onClick={() => void pay()}>
            {"Оплатить " + formatRub(chosen.price) + " и зарегистрировать"}
          </button>
          {payError && <p className="sp-error">{payError}</p>}
          <p className="sp-muted">
            После оплаты регистрация занимает несколько минут, затем DNS применяется до суток - сайт откроется
            на домене сам.
          </p>
        </form>
      )}
    </div>
  );
}
