import { describe, expect, it } from "vitest";
import { fieldLink, leadHeading, readLeads, shownFields } from "./leads";

const lead = (data: Record<string, unknown>) => readLeads([{ id: "l1", data }])[0];

describe("leads", () => {
  it.each([
    [{ name: "Аня", phone: "+7 900" }, "Аня"],
    [{ phone: "+7 900 123-45-67" }, "+7 900 123-45-67"],
    [{ message: "Привет" }, "Заявка"],
  ])("%o is headed %s", (data, heading) => expect(leadHeading(lead(data))).toBe(heading));

  it("hides the form's own keys", () => {
    expect(shownFields(lead({ _hp: "", _page: "x", name: "Аня" })).map(([k]) => k)).toEqual(["name"]);
  });

  it.each([
    ["phone", "+7 900 123-45-67", "tel:+79001234567"],
    ["Tel2", "8 (900) 1", "tel:89001"],
    ["email", "a@b.c?cc=x@y.z", "mailto:a@b.c%3Fcc%3Dx@y.z"],
    ["e_mail", "a@b.c&body=hi", "mailto:a@b.c%26body%3Dhi"],
  ])("%s %s links to %s", (key, value, href) => expect(fieldLink(key, value)?.href).toBe(href));

  it("gives plain fields no link", () => expect(fieldLink("message", "a@b.c")).toBeNull());
});
