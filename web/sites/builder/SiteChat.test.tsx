// The site builder's chat against the stand-in: a link of an answer and the files view beside it.
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { builderSuite, SITE } from "./testing";

const { seedSite, renderBuilder } = builderSuite();

describe("the answers and the files view", () => {
  test("a relative link of an answer keeps the window where it is; the tab preview is not in the files view", async () => {
    const answer = "Готово, смотрите [О нас](about.html) и [раздел](#menu).\n\n" + SITE;
    const { chatId } = await seedSite({}, answer);
    renderBuilder(chatId);
    const link = await screen.findByRole("link", { name: "О нас" });
    const before = location.href;
    // fireEvent answers false when the page stopped the default (the navigation).
    expect(fireEvent.click(link)).toBe(false);
    expect(fireEvent.click(screen.getByRole("link", { name: "раздел" }))).toBe(false);
    expect(location.href).toBe(before);

    const tabPreview = "Так сайт выглядит во вкладке браузера";
    await waitFor(() => expect(screen.getByTitle(tabPreview)).toBeTruthy());
    const stage = screen.getByRole("region", { name: "Сайт" });
    fireEvent.click(within(stage).getByRole("button", { name: "Код" }));
    await waitFor(() => expect(screen.getAllByRole("tab").length).toBeGreaterThan(0));
    expect(screen.queryByTitle(tabPreview)).toBeNull();
  });
});
