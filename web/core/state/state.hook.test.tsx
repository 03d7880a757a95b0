import { act, render, screen } from "@testing-library/react";
import { setAppState, useAppState } from "./state";

vi.mock("../service/api", () => ({ api: vi.fn(), hasToken: vi.fn(), sessionExpired: vi.fn() }));
vi.mock("./pending", () => ({ clearPending: vi.fn() }));

describe("useAppState", () => {
  it("renders again only when the selected value changes", () => {
    let renders = 0;
    function Name() {
      renders++;
      const name = useAppState((s) => s.me?.user?.name ?? "никто");
      return <p>{name}</p>;
    }
    setAppState({ me: null, chats: [], authed: null });
    render(<Name />);
    expect(screen.getByText("никто")).toBeTruthy();
    const before = renders;
    act(() => setAppState({ authed: true }));
    expect(renders).toBe(before);
    act(() => setAppState({ me: { user: { id: "u1", name: "Анна", email: "a@b.c", guest: false } } }));
    expect(screen.getByText("Анна")).toBeTruthy();
    expect(renders).toBe(before + 1);
  });
});
