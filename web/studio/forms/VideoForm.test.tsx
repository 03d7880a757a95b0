// The video form started from a picture against the stand-in: the remembered model gives way to
// one that animates the picture, and stays when there is none.
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { appendModels, modelsById } from "../../core/catalog";
import { startChatStandin, type ChatStandin } from "../../core/testing/signedIn";
import { StudioView } from "../StudioView";
import { pic } from "./testing";

describe("the video form started from a picture", () => {
  let s: ChatStandin;
  beforeAll(async () => {
    s = await startChatStandin();
    appendModels([
      {
        id: "still-cam",
        name: "Still Cam",
        vendor: "Test",
        blurb: "Только по тексту",
        kind: "video",
        letter: "SC",
        color: "#335577",
        caps: ["video"],
        popular: false,
        bucket: "media",
        weight: 1,
        media: { ...modelsById["veo-3.1-lite"]!.media!, i2v: false, frames: [], actions: [] },
      },
    ]);
  });
  afterAll(() => s.stop());
  beforeEach(async () => {
    await s.signIn();
    localStorage.clear();
  });
  afterEach(cleanup);

  test("a remembered model without pictures gives way to the first model that animates them", async () => {
    localStorage.setItem("st_model_video", "still-cam");
    render(<StudioView kind="video" chatId={null} seed={{ atts: [pic("кадр.png")], prompt: "" }} />);
    await waitFor(() => expect(localStorage.getItem("st_model_video")).toBe("veo-3.1-lite"));
    expect(screen.getByRole("radio", { name: /Veo 3.1 Lite/ }).getAttribute("aria-checked")).toBe("true");
    expect(screen.getByRole("radio", { name: "Кадры" }).getAttribute("aria-checked")).toBe("true");
    expect(screen.getByRole("img", { name: "кадр.png" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Убрать: Первый кадр" })).toBeTruthy();
  });

  test("without a picture the remembered model stays and the form films from a text", async () => {
    localStorage.setItem("st_model_video", "still-cam");
    render(<StudioView kind="video" chatId={null} seed={{ prompt: "Кот" }} />);
    await screen.findByText("Still Cam снимает по тексту. Оживить фото умеют другие модели в полосе сверху.");
    expect(localStorage.getItem("st_model_video")).toBe("still-cam");
  });
});
