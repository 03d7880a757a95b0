import { describe, expect, it, vi } from "vitest";
import { RenderCache } from "./renderCache";

describe("RenderCache", () => {
  const html = (t: string) => `<p>${t}</p>`;

  it("renders a text once per key, and again when the key's text changed", () => {
    const cache = new RenderCache(1000);
    const render = vi.fn(html);
    expect(cache.get("a", "один", render)).toBe("<p>один</p>");
    expect(cache.get("a", "один", render)).toBe("<p>один</p>");
    expect(render).toHaveBeenCalledTimes(1);
    expect(cache.get("a", "два", render)).toBe("<p>два</p>");
    expect(cache.get("b", "два", render)).toBe("<p>два</p>");
    expect(render).toHaveBeenCalledTimes(3);
    // The key's earlier text is no longer kept, nor counted.
    expect(cache.size).toBe(2 * "<p>два</p>".length);
  });

  it("keeps at most its size, dropping the least recently used, and never one render larger than all", () => {
    const cache = new RenderCache(30);
    const render = vi.fn(html);
    cache.get("a", "aaaaaaaa", render); // 15 characters each
    cache.get("b", "bbbbbbbb", render);
    cache.get("a", "aaaaaaaa", render); // now b is the oldest
    cache.get("c", "cccccccc", render);
    expect(cache.size).toBe(30);
    render.mockClear();
    cache.get("a", "aaaaaaaa", render);
    cache.get("c", "cccccccc", render);
    expect(render).not.toHaveBeenCalled();
    cache.get("b", "bbbbbbbb", render);
    expect(render).toHaveBeenCalledTimes(1);
    cache.get("huge", "x".repeat(40), render);
    expect(cache.size).toBeLessThanOrEqual(30);
    cache.get("huge", "x".repeat(40), render);
    expect(render).toHaveBeenCalledTimes(3);
  });
});
