import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { PrefsProvider, usePrefs } from "../lib/prefs/Prefs";
import { useFormCommand } from "./useFormCommand";

// A form whose one command the test answers by hand.
function setup({ leaves = false } = {}) {
  let settle: { resolve(v: string): void; reject(e: unknown): void } | null = null;
  const work = () => new Promise<string>((resolve, reject) => (settle = { resolve, reject }));
  const answers: string[] = [];
  let failures = 0;
  function Form() {
    const { busy, error, run } = useFormCommand();
    const { setLang } = usePrefs();
    return (
      <>
        <button type="button" disabled={busy} onClick={() => void run(work, { leaves, then: (a) => answers.push(a), failed: () => failures++ })}>
          send
        </button>
        <button type="button" onClick={() => setLang("en")}>
          english
        </button>
        <p role="alert">{error}</p>
      </>
    );
  }
  const view = render(
    <PrefsProvider>
      <Form />
    </PrefsProvider>,
  );
  const answer = (how: "resolve" | "reject", value: string) => act(async () => settle![how](value));
  return { view, answer, answers, failures: () => failures, user: userEvent.setup() };
}

beforeEach(() => localStorage.setItem("vq-lang", "pt"));

describe("a form's command", () => {
  test("is busy while it runs; a refusal is told in the language shown when it arrives, and the form is free again", async () => {
    const { user, answer, answers, failures } = setup();
    await user.click(screen.getByRole("button", { name: "send" }));
    expect(screen.getByRole("button", { name: "send" })).toBeDisabled();
    await user.click(screen.getByRole("button", { name: "english" }));
    await answer("reject", "Já existe um cofre neste computador.");
    expect(screen.getByRole("alert")).toHaveTextContent("A vault already exists on this computer.");
    expect(screen.getByRole("button", { name: "send" })).toBeEnabled();
    expect([answers, failures()]).toEqual([[], 1]);
  });

  test.each([
    [false, true],
    [true, false],
  ])("on success (leaves the screen: %s) hands over the answer, with the form free again: %s", async (leaves, free) => {
    const { user, answer, answers } = setup({ leaves });
    await user.click(screen.getByRole("button", { name: "send" }));
    await answer("resolve", "done");
    expect(answers).toEqual(["done"]);
    expect(screen.getByRole("button", { name: "send" }).hasAttribute("disabled")).toBe(!free);
  });

  test.each(["resolve", "reject"] as const)("an answer (%s) arriving after the form left changes nothing", async (how) => {
    const { user, answer, answers, failures, view } = setup();
    await user.click(screen.getByRole("button", { name: "send" }));
    view.unmount();
    await answer(how, "Já existe um cofre neste computador.");
    expect([answers, failures()]).toEqual([[], 0]);
  });
});
