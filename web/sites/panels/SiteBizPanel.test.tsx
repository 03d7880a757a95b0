// The site's business data panel in the builder, against the stand-in: the save on a site without
// places for the data, and the fields kept across a reload by a new version.
import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { builderSuite } from "../builder/testing";

const { t, field, requests, idle, tools, seedSite, renderBuilder } = builderSuite();

describe("the data panel", () => {
  test("business data saved on a site without places shows the hint; a reload keeps unsaved fields", async () => {
    const user = userEvent.setup();
    const { chatId } = await seedSite();
    renderBuilder(chatId);
    await screen.findByRole("navigation", { name: "Управление сайтом" });
    await user.click(tools().getByRole("button", { name: "Данные" }));
    const phone = await screen.findByRole("textbox", { name: "Телефон" });
    await user.type(phone, "+7 900 123-45-67");
    expect(screen.getByText("Есть несохранённые изменения")).toBeTruthy();
    expect(screen.getByRole("region", { name: "Расставить данные на сайте" })).toBeTruthy();
    expect((screen.getByRole("button", { name: "Расставить" }) as HTMLButtonElement).disabled).toBe(true);
    await user.click(screen.getByRole("button", { name: "Сохранить на сайте" }));
    await waitFor(() =>
      expect(t.toasts.texts).toContain(
        "Данные сохранены. На сайте пока нет мест для них - расставим одной кнопкой",
      ),
    );
    const [saved] = await requests("POST", "/api/sites/settings");
    expect(saved.json).toEqual({
      chatId,
      patch: { biz: { phone: "+7 900 123-45-67" }, services: [] },
      apply: "biz",
    });

    // A new version reloads the settings; what is being typed stays.
    await user.type(screen.getByRole("textbox", { name: "Адрес" }), "Тверская, 1");
    await user.type(field(), "Сделай шапку темнее{Enter}");
    await idle();
    await waitFor(async () =>
      expect((await requests("GET", "/api/sites/settings?chatId=" + chatId)).length).toBeGreaterThan(2),
    );
    expect((screen.getByRole("textbox", { name: "Адрес" }) as HTMLInputElement).value).toBe("Тверская, 1");
    expect((screen.getByRole("textbox", { name: "Телефон" }) as HTMLInputElement).value).toBe(
      "+7 900 123-45-67",
    );
  });
});
