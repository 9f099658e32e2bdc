import { screen, waitFor } from "@testing-library/react";

// The error line is always in the page (empty until there is a message), so a
// plain `findByRole("alert")` would return before the answer has arrived.
export async function expectAlert(text: string) {
  await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent(text));
}
