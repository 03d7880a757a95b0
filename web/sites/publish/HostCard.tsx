// One address of a published site: its label, the host as a link, the HTTPS badge, the note of its
// state and, while DNS is awaited, the records to add at the registrar with a copy button each.
import { openExternal } from "../../core/desktop";
import { showToast } from "../../core/events";
import type { SiteHost } from "../siteMeta";
import { IconButton } from "../../core/ui/kit/IconButton";

const LABELS: Record<SiteHost["kind"], string> = {
  free: "Адрес",
  bought: "Купленный домен",
  own: "Свой домен",
};

const BADGES: Record<string, string> = { live: "HTTPS", error: "Ошибка", dns: "Ждём DNS" };

/** The note under a host for its state. */
export function hostNote(host: SiteHost, mock: boolean): string {
  switch (host.status) {
    case "dns":
      return host.kind === "bought"
        ? "Домен зарегистрирован, ждём, пока DNS применится - обычно от 1 до 24 часов. Дальше сертификат выпустится сам."
        : "Ждём запись DNS. Добавьте её у регистратора домена и нажмите «Проверить».";
    case "cert":
      return (
        "Выпускаем сертификат HTTPS. Обычно это пара минут, иногда до 30 - окно можно закрыть, всё доделается само." +
        (mock ? "" : " Пока сайт уже открывается по http://.")
      );
    case "live":
      return "Работает по HTTPS.";
    default:
      return host.error || "Ошибка";
  }
}

async function copy(value: string) {
  try {
    await navigator.clipboard.writeText(value);
    showToast("Скопировано");
  } catch {
    showToast("Не удалось скопировать");
  }
}

export function HostCard({ host, mock }: { host: SiteHost; mock: boolean }) {
  const records = host.status === "dns" ? (host.records ?? []) : [];
  return (
    <div className={"sp-host sp-host-" + host.status}>
      <div className="sp-host-head">
        <span className="sp-host-label">{LABELS[host.kind] ?? "Адрес"}</span>
        <button type="button" className="sp-host-link" onClick={() => void openExternal(host.url)}>
          {host.host}
        </button>
        <span className={"sp-badge sp-badge-" + host.status}>{BADGES[host.status] ?? "Сертификат"}</span>
      </div>
      <p className="sp-host-note">{hostNote(host, mock)}</p>
      {records.length > 0 && (
        <>
          <p className="sp-host-note">
            {host.apex
              ? "У регистратора домена добавьте записи (старые A-записи для @ и www удалите):"
              : "У регистратора домена добавьте запись:"}
          </p>
          <table className="sp-dns">
            <thead>
              <tr>
                <th>Тип</th>
                <th>Имя</th>
                <th>Значение</th>
              </tr>
            </thead>
            <tbody>
              {records.map((r, i) => (
                <tr key={i}>
                  <td>{r.type}</td>
                  <td>{r.name}</td>
                  <td>
                    <code>{r.value}</code>
                    <IconButton
                      label={"Скопировать " + r.value}
                      hint="Скопировать"
                      icon="copy"
                      size={13}
                      onClick={() => void copy(r.value)}
                    />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
          <p className="sp-host-note sp-muted">
            Изменения DNS расходятся от нескольких минут до суток. Проверяем сами каждые пару минут.
          </p>
        </>
      )}
    </div>
  );
}
