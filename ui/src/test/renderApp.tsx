import { render } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { AppRoot } from "../AppRoot";
import { installHost, type WindowAnswers } from "./fakeHost";

export const emptyListing = { folders: [], files: [] };

export function renderApp(answers: Parameters<typeof installHost>[0], windowAnswers?: WindowAnswers) {
  const host = installHost({ lock: null, list_files: emptyListing, open_support: null, ...answers }, windowAnswers);
  const user = userEvent.setup();
  const view = render(<AppRoot />);
  return { ...host, user, ...view };
}
