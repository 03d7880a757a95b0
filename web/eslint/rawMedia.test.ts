// @vitest-environment node
// The lint rule that keeps raw service paths out of media attributes, on a screen file of the tree.
import { resolve } from "node:path";
import { ESLint } from "eslint";

const web = resolve(__dirname, "..");
const eslint = new ESLint({ cwd: web });
const MESSAGE = "goes through absoluteUrl";

async function rawMediaProblems(jsx: string): Promise<number> {
  const text = `import { absoluteUrl } from "../core/service/api";
declare const clip: { url: string; poster?: string };
void absoluteUrl;
export const View = () => ${jsx};
`;
  const [result] = await eslint.lintText(text, { filePath: resolve(web, "studio/Planted.tsx") });
  return result.messages.filter((m) => m.message.includes(MESSAGE)).length;
}

describe("raw service paths in media attributes", { timeout: 30_000 }, () => {
  it.each([
    ["<video src={clip.url} />", 1],
    ["<video poster={clip.poster} src={clip.url} />", 2],
    ["<img src={clip.poster ?? clip.url} />", 2],
    ["<video poster={clip.poster ? clip.poster : undefined} />", 1],
    ['<a href="/api/clips/1.mp4">файл</a>', 1],
    ["<source src={`/api/clips/${clip.url}`} />", 1],
    ["<video src={absoluteUrl(clip.url)} />", 0],
    ["<video poster={clip.poster ? absoluteUrl(clip.poster) : undefined} />", 0],
    ['<a href="https://example.org/">сайт</a>', 0],
  ])("%s: %i", async (jsx, count) => {
    expect(await rawMediaProblems(jsx)).toBe(count);
  });
});
