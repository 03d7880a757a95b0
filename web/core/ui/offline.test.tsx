import { act, fireEvent, render, screen } from "@testing-library/react";
import * as apiModule from "../service/api";
import { OfflineBanner } from "./offline";
import { refreshChats, refreshMe } from "../state/state";

vi.mock("../service/api", () => ({
  apiOrigin: "https://app.localhost:8443",
  isOnline: vi.fn(() => true),
  serviceFetch: vi.fn(),
}));
vi.mock("../state/state", () => ({ refreshMe: vi.fn(async () => {}), refreshChats: vi.fn(async () => {}) }));

const health = vi.mocked(apiModule.serviceFetch);
let serviceUp = false;

beforeEach(() => {
  vi.useFakeTimers();
  vi.clearAllMocks();
  serviceUp = false;
  vi.mocked(apiModule.isOnline).mockReturnValue(true);
  health.mockImplementation(async () => {
    if (!serviceUp) throw new Error("Нет связи с сервером - проверьте интернет");
    return { status: 404 } as Response;
  });
});
afterEach(() => vi.useRealTimers());

const banner = () => screen.queryByRole("status");
const netState = (online: boolean) =>
  act(() => void window.dispatchEvent(new CustomEvent("net-state", { detail: online })));

describe("OfflineBanner", () => {
  it("shows on net-state false and hides on net-state true without any check", () => {
    render(<OfflineBanner />);
    expect(banner()).toBeNull();
    netState(false);
    expect(banner()?.className).toBe("net-banner");
    expect(banner()?.textContent).toContain("Нет связи");
    netState(true);
    expect(banner()).toBeNull();
    expect(health).not.toHaveBeenCalled();
  });

  it("is visible from the start when already offline, and on the browser's offline event", () => {
    vi.mocked(apiModule.isOnline).mockReturnValue(false);
    const { unmount } = render(<OfflineBanner />);
    expect(banner()).not.toBeNull();
    unmount();
    vi.mocked(apiModule.isOnline).mockReturnValue(true);
    render(<OfflineBanner />);
    act(() => void window.dispatchEvent(new Event("offline")));
    expect(banner()).not.toBeNull();
  });

  it("checks the health every 8 s while shown and hides once the service answers below 500", async () => {
    render(<OfflineBanner />);
    netState(false);
    await act(async () => vi.advanceTimersByTime(7999));
    expect(health).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(health).toHaveBeenCalledTimes(1);
    expect(health).toHaveBeenCalledWith("https://app.localhost:8443/api/health", { method: "GET" });
    expect(banner()).not.toBeNull();
    serviceUp = true;
    await act(async () => vi.advanceTimersByTime(8000));
    expect(banner()).toBeNull();
    expect(refreshMe).toHaveBeenCalledTimes(1);
    expect(refreshChats).toHaveBeenCalledTimes(1);
    // Hidden, it checks no more.
    await act(async () => vi.advanceTimersByTime(30000));
    expect(health).toHaveBeenCalledTimes(2);
  });

  it("keeps showing on a reply of 500 or more", async () => {
    health.mockResolvedValue({ status: 502 } as Response);
    render(<OfflineBanner />);
    netState(false);
    await act(async () => vi.advanceTimersByTime(8000));
    expect(banner()).not.toBeNull();
  });

  it("checks on the browser's online event and on the button, which reads 'Проверяем' meanwhile", async () => {
    let answer: (r: Response) => void = () => {};
    render(<OfflineBanner />);
    netState(false);
    await act(async () => void window.dispatchEvent(new Event("online")));
    expect(health).toHaveBeenCalledTimes(1);

    health.mockImplementationOnce(() => new Promise<Response>((r) => (answer = r)));
    const button = screen.getByRole("button") as HTMLButtonElement;
    expect(button.textContent).toContain("Повторить");
    fireEvent.click(button);
    expect(button.textContent).toContain("Проверяем");
    expect(button.disabled).toBe(true);
    await act(async () => answer({ status: 200 } as Response));
    expect(banner()).toBeNull();
  });

  it("stops its checks when unmounted", async () => {
    const { unmount } = render(<OfflineBanner />);
    netState(false);
    unmount();
    await act(async () => vi.advanceTimersByTime(24000));
    expect(health).not.toHaveBeenCalled();
  });
});
