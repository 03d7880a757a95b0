// The brand kit panel against the stand-in: only changes are saved, and only the last save's reply
// is shown.
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { signedInSuite } from "../../core/testing/signedIn";
import { BrandStylePanel } from "./BrandStylePanel";
import { sleep } from "../../core/service/clock";

const t = signedInSuite();

const saves = async () =>
  (await t.s.log()).filter((r) => r.method === "POST" && r.path === "/api/tools/brand").map((r) => r.json);
const colour = (name: string) => screen.getByLabelText(name) as HTMLInputElement;

test("leaving a colour unchanged saves nothing; an older save's late reply does not undo a newer change", async () => {
  render(<BrandStylePanel style="classic" mode="word" caps={false} format="9:16" />);
  await waitFor(() => expect(colour("Текст")).toBeTruthy());
  fireEvent.blur(colour("Текст"));
  fireEvent.blur(colour("Выделение"));
  await sleep(100);
  expect(await saves()).toEqual([]);

  // The first save's reply is sent slowly; the second change is saved and answered meanwhile.
  await t.s.script({ method: "POST", path: "/api/tools/brand", chunkBytes: 16, chunkDelayMs: 40 });
  fireEvent.change(colour("Выделение"), { target: { value: "#112233" } });
  fireEvent.blur(colour("Выделение"));
  fireEvent.change(colour("Выделение"), { target: { value: "#445566" } });
  fireEvent.blur(colour("Выделение"));
  await waitFor(async () => expect(await saves()).toHaveLength(2));
  await waitFor(async () =>
    expect(
      (await t.s.log())
        .filter((r) => r.path === "/api/tools/brand" && r.method === "POST")
        .every((r) => r.status === 200),
    ).toBe(true),
  );
  await sleep(200);
  expect(colour("Выделение").value).toBe("#445566");
  expect(await saves()).toEqual([{ hi: "#112233" }, { hi: "#445566" }]);
});
