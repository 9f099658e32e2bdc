import { render, screen } from "@testing-library/react";
import { AppRoot } from "./AppRoot";

test("renders the product name", () => {
  render(<AppRoot />);
  expect(screen.getByText("Marrowvale")).toBeInTheDocument();
});
