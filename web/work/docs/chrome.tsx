// The documents view's header with its three tabs, and its empty list.
import { EmptyState } from "../../core/ui/EmptyState";
import { SubTabBar, ViewHeader } from "../../core/ui/ViewHeader";
import { IconButton } from "../../core/ui/kit/IconButton";

export type DocsTab = "new" | "history" | "requisites";

const counted = (label: string, n: number) => (n > 0 ? `${label} · ${n}` : label);

export function DocsHeader({
  tab,
  onTab,
  historyCount,
  requisitesCount,
}: {
  tab: DocsTab;
  onTab: (tab: DocsTab) => void;
  historyCount: number;
  requisitesCount: number;
}) {
  // The view's own tabs sit in a strip under the header: the shell may put its group's tabs in the
  // header itself, and two tab rows side by side do not fit a narrow window.
  return (
    <>
      <ViewHeader title="Документы по шаблону" sub="Договоры, счета, акты и заявления - Word, PDF, Excel" />
      <div className="docs-tabs">
        <SubTabBar
          label="Документы"
          current={tab}
          onPick={(id) => onTab(id as DocsTab)}
          tabs={[
            { id: "new", label: "Новый документ" },
            { id: "history", label: counted("История", historyCount) },
            { id: "requisites", label: counted("Мои реквизиты", requisitesCount) },
          ]}
        />
      </div>
    </>
  );
}

export function DocsEmpty({ title, text }: { title: string; text: string }) {
  return <EmptyState icon="document" title={title} text={text} />;
}

/** The icon button that deletes a row. */
export function DeleteButton({ onClick }: { onClick: () => void }) {
  return <IconButton label="Удалить" icon="trash" className="danger" onClick={onClick} />;
}
