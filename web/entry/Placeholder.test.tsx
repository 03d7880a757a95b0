import { render, screen } from "@testing-library/react";
import { Placeholder } from "./Placeholder";

test("the placeholder screen names its window", () => {
  render(<Placeholder title="Быстрый вопрос" />);
  expect(screen.getByRole("heading").textContent).toBe("Быстрый вопрос");
});
