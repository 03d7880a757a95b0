import { describe, expect, it } from "vitest";
import { formatRub, orderBody } from "./domains";

describe("domain purchase", () => {
  it.each([
    [990, "990 ₽"],
    [1290, "1\u00a0290 ₽"],
    [1234567, "1\u00a0234\u00a0567 ₽"],
  ])("%i roubles read %s", (n, text) => expect(formatRub(n)).toBe(text));

  it("orders with the chosen kind's fields only", () => {
    const body = orderBody("s1", "a.ru", "org", {
      org: " ООО «А» ",
      inn: "7700000000",
      name: "Иван",
      passport: "4500",
    });
    expect(body).toEqual({
      siteId: "s1",
      domain: "a.ru",
      consent: true,
      registrant: {
        kind: "org",
        org: "ООО «А»",
        inn: "7700000000",
        kpp: "",
        legalAddress: "",
        address: "",
        phone: "",
        email: "",
      },
    });
  });
});
