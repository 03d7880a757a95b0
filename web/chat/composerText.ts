// The composer's text rules: the slash command that compacts the conversation, the slash menu, the
// placeholder and the text that dictation adds.

const SLASH_COMPACT = /^\/(compact|сжать)(?:\s+([\s\S]*))?$/iu;

/** "/compact" or "/сжать" (any case), alone or followed by white space and instructions. */
export function parseSlashCompact(text: string): { instructions?: string } | null {
  const m = SLASH_COMPACT.exec(text.trim());
  if (!m) return null;
  const instructions = (m[2] ?? "").trim();
  return instructions ? { instructions } : {};
}

/** The slash menu shows for "/" and the first letters of "compact", until Esc closes it for that text. */
export function slashMenuShown(text: string, hasChat: boolean, dismissed: string | null): boolean {
  if (!hasChat || text === dismissed) return false;
  if (!/^\/\S+$/.test(text)) return false;
  return "/compact".startsWith(text.toLowerCase());
}

export interface PlaceholderContext {
  agent: boolean;
  code: boolean;
  empty: boolean;
  builtInAssistant?: string | null;
  userAssistant?: string | null;
  compareCount?: number;
}

export function composerPlaceholder(c: PlaceholderContext): string {
  if (c.agent && !c.code) return "Поручите задачу в браузере: найти, сравнить, заполнить форму…";
  if (c.code)
    return c.empty
      ? "Опишите задачу: что сделать, на каком языке, как запускать"
      : "Что поправить или добавить?";
  if (c.builtInAssistant) return `Ассистент «${c.builtInAssistant}»: замените [скобки] своими данными`;
  if (c.userAssistant) return `Вопрос ассистенту «${c.userAssistant}»`;
  if (c.compareCount) return `Вопрос уйдёт ${c.compareCount} моделям сразу`;
  return c.empty ? "Спросите что угодно" : "Ответить…";
}

/** The field's text with dictated text appended, after a blank unless it is empty or ends in one. */
export function appendDictated(current: string, text: string): string {
  if (current === "" || /\s$/.test(current)) return current + text;
  return current + " " + text;
}

/** "att-<ms>-<5 base-36 characters>": the id of a progress chip and of its upload. */
export function newChipId(now: number = Date.now()): string {
  let tail = "";
  while (tail.length < 5) tail += Math.random().toString(36).slice(2);
  return `att-${now}-${tail.slice(0, 5)}`;
}
