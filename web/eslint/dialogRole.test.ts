// @vitest-environment node
// The lint rule that leaves role="dialog" to the kit's Dialog, on a screen file and on the kit itself.
import { resolve } from "node:path";
import { ESLint } from "eslint";

const web = resolve(__dirname, "..");
const eslint = new ESLint({ cwd: web });

async function dialogProblems(jsx: string, file: string): Promise<string[]> {
  const text = `export const View = () => ${jsx};\n`;
  const [result] = await eslint.lintText(text, { filePath: resolve(web, file) });
  return result.messages.filter((m) => m.message.includes('role="dialog"')).map((m) => m.message);
}

describe('role="dialog" outside the kit', { timeout: 30_000 }, () => {
  it.each([
    ['<div role="dialog" aria-label="Окно" />', "studio/Planted.tsx", 1],
    ['<div className="x" role="dialog" />', "core/ui/Planted.tsx", 1],
    ['<div role="alertdialog" aria-label="Вопрос" />', "chat/Planted.tsx", 0],
    ['<div role="menu" />', "chat/Planted.tsx", 0],
    ['<div role="dialog" aria-label="Окно" />', "core/ui/kit/Dialog.tsx", 0],
  ])("%s in %s: %i", async (jsx, file, count) => {
    const found = await dialogProblems(jsx, file);
    expect(found).toHaveLength(count);
    for (const message of found) expect(message).toContain("Dialog from core/ui/kit/Dialog");
  });
});
