// The director's form against the stand-in: the idea's least length and the "@name" mentions that
// make the cast. Requests are checked in the stand-in's log.
import { render, screen, waitFor } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import { api } from "../../core/service/api";
import { DirectorView } from "./DirectorView";
import { directorSuite } from "./testing";

const { t, posts, idea, click, draft } = directorSuite();

describe("the director's idea", () => {
  test("a 7-character idea cannot be written; @Аня joins the cast, @Анна does not", async () => {
    await api("/api/heroes", {
      body: { name: "Аня", kind: "person", refs: ["/api/media/studio/picture.png"] },
    });
    render(<DirectorView />);
    idea("1234567");
    expect(screen.getByRole("button", { name: "Написать сценарий" })).toHaveProperty("disabled", true);

    await draft("@Анна заходит в кофейню");
    click("Новая идея");
    await draft("@Аня заходит в кофейню");
    const written = (await posts()).filter((r) => r.path === "/api/tools/director");
    expect(
      written.map((r) => (r.json?.opts as { cast: { name: string }[] | null }).cast?.map((c) => c.name)),
    ).toEqual([undefined, ["Аня"]]);
    // The draft abandoned by "Новая идея" is deleted on the service.
    await waitFor(async () => expect((await t.s.log()).some((r) => r.method === "DELETE")).toBe(true));
  });
});
