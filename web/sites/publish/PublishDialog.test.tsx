// The publish dialog against the stand-in: a failed meta request shows why and can be asked again.
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { signedInSuite } from "../../core/testing/signedIn";
import { PublishDialog } from "./PublishDialog";

const t = signedInSuite();

test("a failed meta request shows an error text and «Повторить», which asks again", async () => {
  const seeded = (await t.s.control("POST", "/__standin/seed", {
    email: "anna@example.org",
    chats: [{ title: "Кафе", messages: [{ role: "user", content: "Кафе" }] }],
  })) as { chats: Array<{ id: string }> };
  const chatId = seeded.chats[0].id;
  await t.s.script({ method: "GET", path: "/api/sites", status: 502 });
  render(<PublishDialog chatId={chatId} messages={[]} onClose={() => {}} />);
  const alert = await screen.findByRole("alert");
  expect(alert.textContent).toContain("Сервер не ответил - попробуйте ещё раз");
  await userEvent.click(screen.getByRole("button", { name: "Повторить" }));
  await waitFor(async () =>
    expect((await t.s.log()).filter((r) => r.path.startsWith("/api/sites?"))).toHaveLength(2),
  );
  await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  const asked = (await t.s.log()).filter((r) => r.path.startsWith("/api/sites?chat=" + chatId));
  expect(asked.map((r) => r.status)).toEqual([502, 200]);
});
