import { render, screen } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import { NOT_BUILT_TEXT, ViewArea, hostedProps, registerView, type HostedViewProps } from "./AppView";
import { ShellNav, type AppView, type ShellHost } from "./navigation";

function shellOn(start: AppView, chats: { id: string; kind: string }[] = []) {
  const host = { current: start } as ShellHost & { current: AppView };
  Object.assign(host, {
    view: () => host.current,
    show: (v: AppView) => (host.current = v),
    chats: () => chats,
    modelKind: () => undefined,
    lastChatId: () => null,
    refreshChats: () => {},
    readStorage: () => null,
    writeStorage: () => {},
  });
  return { host, nav: new ShellNav(host) };
}

describe("what a hosted view gets", () => {
  test("sites open a site and count an empty id as the sites home; their new is a new site", () => {
    const { host, nav } = shellOn({ kind: "sites", id: null });
    const props = hostedProps(
      host.current,
      nav,
      () => null,
      () => {},
    );
    props.onOpen("");
    expect(host.current).toEqual({ kind: "sites", id: null });
    props.onNew("Кофейня");
    expect(host.current).toEqual({ kind: "sites", id: null, q: "Кофейня", k: "site-1" });
  });

  test("the code workspace's new is a new workspace, and its exit is the first chat that is not code", () => {
    const chats = [
      { id: "c1", kind: "code" },
      { id: "t1", kind: "chat" },
    ];
    const { host, nav } = shellOn({ kind: "code", id: "c1" }, chats);
    const first = () => chats.find((c) => c.kind !== "code")?.id ?? null;
    const props = hostedProps(host.current, nav, first, () => {});
    expect(props.instanceKey).toBe("c1");
    props.onExit();
    expect(host.current).toEqual({ kind: "chat", id: "t1" });
    props.onNew();
    expect(host.current).toEqual({ kind: "code", id: null, k: "code-1" });
  });

  test("the media library asks about one attachment in a new chat and opens a video tool on a job", () => {
    const { host, nav } = shellOn({ kind: "media" });
    const props = hostedProps(
      host.current,
      nav,
      () => null,
      () => {},
    );
    props.onAsk({ url: "/m/a.png", name: "a.png", type: "image/png" } as never);
    expect(host.current).toMatchObject({ kind: "chat", seed: { atts: [{ url: "/m/a.png" }] } });
    props.onTool("clips", "j7");
    expect(host.current).toEqual({ kind: "video", tab: "clips", k: "video-clips-j7", job: "j7" });
    props.onVideoHero("h1");
    expect(host.current).toMatchObject({ kind: "video", tab: "director", hero: "h1" });
  });
});

describe("the registry", () => {
  test("a registered kind mounts its screen with the view's props; another shows a notice naming it", () => {
    const seen: HostedViewProps[] = [];
    registerView("notes", (props) => {
      seen.push(props);
      return <p>заметки {props.instanceKey}</p>;
    });
    const { nav } = shellOn({ kind: "notes" });
    const { rerender } = render(
      <ViewArea view={{ kind: "notes" }} nav={nav} firstOtherChat={() => null} onVoice={() => {}} />,
    );
    expect(screen.getByText("заметки notes")).toBeTruthy();
    rerender(<ViewArea view={{ kind: "arena" }} nav={nav} firstOtherChat={() => null} onVoice={() => {}} />);
    expect(screen.getByRole("heading", { name: "Арена", level: 2 })).toBeTruthy();
    expect(screen.getByText(NOT_BUILT_TEXT)).toBeTruthy();
  });
});
