/**
 * The Russian plural choice of a counted word: `many` for 11 to 19 (mod 100), `one` for a last digit
 * of 1, `few` for 2 to 4, `many` otherwise ("1 документ", "3 документа", "11 документов").
 */
export function pluralForm(n: number, one: string, few: string, many: string): string {
  const m = Math.floor(Math.abs(Number(n))) % 100;
  const d = m % 10;
  if (m >= 11 && m <= 19) return many;
  if (d === 1) return one;
  if (d >= 2 && d <= 4) return few;
  return many;
}
