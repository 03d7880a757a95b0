// The artefacts panel when the page storage refuses: it opens with its default width and a drag of
// its grip still works, it only is not remembered.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import { testMessage } from "../core/testing/messages";
import { buildArtifactSeries } from "./artifacts";
import { ArtifactsPanel } from "./ArtifactsPanel";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

test("a storage that throws on reading and writing leaves the panel working", () => {
  vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
    throw new DOMException("denied", "SecurityError");
  });
  vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
    throw new DOMException("full", "QuotaExceededError");
  });
  const page =
    "```html\n<!doctype html><html><head><title>Лендинг</title></head><body><p>x</p></body></html>\n```";
  const { series } = buildArtifactSeries([
    testMessage("q", "user", "Сделай"),
    testMessage("a", "assistant", page),
  ]);
  render(
    <ArtifactsPanel
      series={series[0]}
      v={null}
      onV={() => {}}
      onClose={() => {}}
      onAsk={() => {}}
      busy={false}
    />,
  );
  expect(screen.getByTitle("Просмотр: Лендинг")).toBeTruthy();
  const grip = screen.getByTitle("Потяните, чтобы изменить ширину");
  fireEvent.pointerDown(grip, { clientX: 500 });
  fireEvent.pointerMove(window, { clientX: 400 });
  expect(() => fireEvent.pointerUp(window)).not.toThrow();
});
