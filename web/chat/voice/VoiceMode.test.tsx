// The voice-mode screen where the page has no microphone (jsdom): the error shows with the
// subtitles on and off.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, test } from "vitest";
import { VoiceMode } from "./VoiceMode";

afterEach(() => cleanup());

const errors = () => [...document.querySelectorAll(".vm-error")].map((e) => e.textContent);

test("the microphone error stays on screen when «CC» hides the subtitles", async () => {
  render(<VoiceMode onClose={() => {}} />);
  await screen.findByText("Что-то не так");
  const [text] = errors();
  expect(text).toMatch(/^Нет доступа к микрофону|микрофон/i);
  const cc = screen.getByRole("button", { name: "Субтитры" });
  await act(async () => fireEvent.click(cc));
  expect(cc.getAttribute("aria-pressed")).toBe("false");
  expect(errors()).toEqual([text]);
  await act(async () => fireEvent.click(cc));
  expect(errors()).toEqual([text]);
});
