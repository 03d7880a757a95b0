// The voice-mode screen where the page has no microphone (jsdom): the error shows with the
// subtitles on and off.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, test } from "vitest";
import { NO_MIC_TEXT } from "./session";
import { VoiceMode } from "./VoiceMode";

afterEach(() => cleanup());

test("the microphone error stays on screen when «CC» hides the subtitles", async () => {
  render(<VoiceMode onClose={() => {}} />);
  await screen.findByText(NO_MIC_TEXT);
  expect(screen.getByText("Что-то не так")).toBeTruthy();
  const cc = screen.getByRole("button", { name: "Субтитры" });
  await act(async () => fireEvent.click(cc));
  expect(cc.getAttribute("aria-pressed")).toBe("false");
  expect(screen.getByText(NO_MIC_TEXT)).toBeTruthy();
  await act(async () => fireEvent.click(cc));
  expect(screen.getAllByText(NO_MIC_TEXT)).toHaveLength(1);
});
