// The splitter between the site builder's chat and its site: the drag's range, the stored layout,
// the double click back to the default and the hidden chat.
import { fireEvent, screen } from "@testing-library/react";
import { builderSuite } from "./testing";

const { renderBuilder } = builderSuite();

describe("the layout", () => {
  test("a splitter drags within its range, is stored at once and comes back to 360 on a double click", async () => {
    localStorage.setItem("qelt-sb-layout", "{broken");
    renderBuilder(null);
    const splitter = screen.getByRole("separator", { name: "Ширина чата" });
    expect(splitter.getAttribute("aria-valuenow")).toBe("360");
    fireEvent.pointerDown(splitter, { button: 0, clientX: 400, pointerId: 1 });
    expect(document.querySelector(".sb-root")!.classList.contains("sb-dragging")).toBe(true);
    fireEvent.pointerMove(splitter, { clientX: 500, pointerId: 1 });
    fireEvent.pointerUp(splitter, { pointerId: 1 });
    expect(splitter.getAttribute("aria-valuenow")).toBe("460");
    expect(JSON.parse(localStorage.getItem("qelt-sb-layout")!)).toEqual({
      chat: 460,
      aside: 360,
      chatHidden: false,
    });
    fireEvent.pointerDown(splitter, { button: 0, clientX: 500, pointerId: 1 });
    fireEvent.pointerMove(splitter, { clientX: 2000, pointerId: 1 });
    fireEvent.pointerUp(splitter, { pointerId: 1 });
    expect(splitter.getAttribute("aria-valuenow")).toBe("640");
    fireEvent.doubleClick(splitter);
    expect(JSON.parse(localStorage.getItem("qelt-sb-layout")!).chat).toBe(360);
    fireEvent.click(screen.getByRole("button", { name: "Скрыть чат - больше места сайту" }));
    expect(screen.queryByRole("separator", { name: "Ширина чата" })).toBeNull();
    expect(JSON.parse(localStorage.getItem("qelt-sb-layout")!).chatHidden).toBe(true);
  });
});
