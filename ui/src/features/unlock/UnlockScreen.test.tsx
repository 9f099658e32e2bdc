import { fireEvent, screen, waitFor } from "@testing-library/react";
import { pending, reject } from "../../test/fakeHost";
import { renderApp } from "../../test/renderApp";
import { expectAlert } from "../../test/alert";

async function openUnlock(answers: Parameters<typeof renderApp>[0]) {
  const app = renderApp({ status: "locked", ...answers });
  const field = await screen.findByLabelText("Chave de acesso");
  return { ...app, field };
}

describe("UnlockScreen", () => {
  test("the field is labelled for assistive technology, focused and asks for the current password", async () => {
    const { field } = await openUnlock({});
    expect(field).toHaveFocus();
    expect(field).toHaveAttribute("placeholder", "Chave de acesso");
    expect(field).toHaveAttribute("autocomplete", "current-password");
    expect(field).toHaveAttribute("type", "password");
  });

  test("two wrong keys shake the field twice; the key stays and the focus comes back", async () => {
    localStorage.setItem("vq-lang", "en");
    const { user, calls } = renderApp({ status: "locked", unlock: reject("Chave incorreta.") });
    const field = await screen.findByLabelText("Access key");
    await user.type(field, "wrong key 1{Enter}");
    await expectAlert("Incorrect key.");
    expect(field).toHaveClass("shake");
    expect(field).toHaveValue("wrong key 1");
    expect(field).toHaveFocus();

    fireEvent.animationEnd(field);
    expect(field).not.toHaveClass("shake");
    await user.keyboard("{Enter}");
    await waitFor(() => expect(field).toHaveClass("shake"));
    expect(field).toHaveFocus();
    expect(calls("unlock")).toEqual([{ key: "wrong key 1" }, { key: "wrong key 1" }]);
  });

  test("busy while unlocking; then the vault screen", async () => {
    const answer = pending();
    const { field, user, calls } = await openUnlock({ unlock: answer });
    await user.type(field, "the right key{Enter}");
    expect(field).toBeDisabled();
    expect(screen.getByRole("button", { name: "Desbloqueando..." })).toBeDisabled();
    expect(screen.getByRole("alert")).toHaveTextContent("");
    answer.resolve(null);
    expect(await screen.findByRole("button", { name: "Bloquear" })).toBeInTheDocument();
    expect(calls("unlock")).toEqual([{ key: "the right key" }]);
  });

  test("an empty field sends nothing", async () => {
    const { field, user, calls } = await openUnlock({ unlock: null });
    expect(screen.getByRole("button", { name: "Desbloquear" })).toBeDisabled();
    await user.type(field, "{Enter}");
    expect(calls("unlock")).toHaveLength(0);
  });

  test.each([
    ["a rejection without text", { reason: 1 }, "Algo deu errado. Tente novamente."],
    ["an unknown text", "invalid type: integer, expected a string", "invalid type: integer, expected a string"],
  ])("%s is shown as such", async (_, rejection, shown) => {
    const { field, user } = await openUnlock({ unlock: reject(rejection) });
    await user.type(field, "x{Enter}");
    await expectAlert(shown);
  });

  test("the key can be shown and hidden again", async () => {
    const { field, user } = await openUnlock({});
    await user.click(screen.getByRole("button", { name: "Mostrar chave" }));
    expect(field).toHaveAttribute("type", "text");
    await user.click(screen.getByRole("button", { name: "Ocultar chave" }));
    expect(field).toHaveAttribute("type", "password");
  });
});

describe("why the window locked the vault", () => {
  test.each([
    [{ cause: "idle", minutes: 5 }, "Locked after 5 minutes without use"],
    [{ cause: "idle", minutes: 1 }, "Locked after 1 minute without use"],
    [{ cause: "session" }, "Locked when the session was locked"],
    [{ cause: "sleep" }, "Locked before sleep"],
  ] as const)("%o is shown under the lead", async (reason, text) => {
    localStorage.setItem("vq-lang", "en");
    renderApp({ status: "locked" }, { lockReason: reason });
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  test("no line when the user locked it", async () => {
    const { host } = renderApp({ status: "locked" });
    await screen.findByLabelText("Chave de acesso");
    await waitFor(() => expect(host.lockReason).toHaveBeenCalled());
    expect(document.querySelector(".lock-reason")).toBeNull();
  });
});
