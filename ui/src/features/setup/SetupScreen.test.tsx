import { screen, within } from "@testing-library/react";
import { pending, reject } from "../../test/fakeHost";
import { renderApp } from "../../test/renderApp";
import { expectAlert } from "../../test/alert";

async function openSetup(answers: Parameters<typeof renderApp>[0] = {}) {
  const app = renderApp({ status: "none", create_vault: null, ...answers });
  await screen.findByText("Crie seu cofre.");
  const fields = {
    key: screen.getByLabelText("Criar chave de acesso"),
    confirm: screen.getByLabelText("Confirmar chave"),
    ack: screen.getByRole("checkbox"),
    submit: screen.getByRole("button", { name: "Criar cofre" }),
  };
  const fill = async (key: string, confirm: string, ack: boolean) => {
    if (key) await app.user.type(fields.key, key);
    if (confirm) await app.user.type(fields.confirm, confirm);
    if (ack) await app.user.click(fields.ack);
  };
  return { ...app, fields, fill };
}

describe("SetupScreen", () => {
  test("the key field has the focus and asks for a new password", async () => {
    const { fields } = await openSetup();
    expect(fields.key).toHaveFocus();
    expect(fields.key).toHaveAttribute("autocomplete", "new-password");
    expect(fields.confirm).toHaveAttribute("autocomplete", "new-password");
  });

  test.each([
    ["a 9-character key", "abcdefghi", "abcdefghi", true, "A chave precisa ter pelo menos 10 caracteres."],
    ["a short key that also differs", "abc", "xyz", false, "A chave precisa ter pelo menos 10 caracteres."],
    ["five emoji (ten UTF-16 units)", "🐢🌵🎈🧭🪁", "🐢🌵🎈🧭🪁", true, "A chave precisa ter pelo menos 10 caracteres."],
    ["keys that differ", "kxmwqzrtbv", "kxmwqzrtbw", true, "As chaves não coincidem."],
    ["no acknowledgement", "kxmwqzrtbv", "kxmwqzrtbv", false, "Confirme que você entende o risco de perder a chave."],
  ])("%s is refused in the page and sends no command", async (_, key, confirm, ack, message) => {
    const { fields, fill, user, calls } = await openSetup();
    await fill(key, confirm, ack);
    await user.click(fields.submit);
    expect(screen.getByRole("alert")).toHaveTextContent(message);
    expect(calls("create_vault")).toHaveLength(0);
  });

  test("a 10-character key is sent once, then the vault screen shows", async () => {
    const answer = pending();
    const { fields, fill, user, calls } = await openSetup({ create_vault: answer });
    await fill("kxmwqzrtbv", "kxmwqzrtbv", true);
    await user.click(fields.submit);
    // Busy: everything disabled, a second submit is impossible.
    expect(screen.getByRole("button", { name: "Criando cofre..." })).toBeDisabled();
    for (const field of [fields.key, fields.confirm, fields.ack]) expect(field).toBeDisabled();
    await user.keyboard("{Enter}");
    expect(calls("create_vault")).toEqual([{ key: "kxmwqzrtbv" }]);
    answer.resolve(null);
    expect(await screen.findByRole("button", { name: "Bloquear" })).toBeInTheDocument();
  });

  test("a refused create shows the message in the current language and keeps the form", async () => {
    localStorage.setItem("vq-lang", "en");
    const { user, calls } = renderApp({ status: "none", create_vault: reject("Já existe um cofre neste computador.") });
    await screen.findByText("Create your vault.");
    await user.type(screen.getByLabelText("Create access key"), "kxmwqzrtbv");
    await user.type(screen.getByLabelText("Confirm key"), "kxmwqzrtbv");
    await user.click(screen.getByRole("checkbox"));
    await user.click(screen.getByRole("button", { name: "Create vault" }));
    await expectAlert("A vault already exists on this computer.");
    expect(screen.getByLabelText("Create access key")).toHaveValue("kxmwqzrtbv");
    expect(screen.getByLabelText("Create access key")).toBeEnabled();
    expect(screen.getByRole("button", { name: "Create vault" })).toBeEnabled();
    expect(calls("create_vault")).toHaveLength(1);
  });

  test("the submit button waits for both key fields", async () => {
    const { fields, user } = await openSetup();
    expect(fields.submit).toBeDisabled();
    await user.type(fields.key, "k");
    expect(fields.submit).toBeDisabled();
    await user.type(fields.confirm, "k");
    expect(fields.submit).toBeEnabled();
  });

  test("the strength meter appears with the key and follows a change of language", async () => {
    const { fields, user } = await openSetup();
    expect(screen.queryByText("Fraca")).not.toBeInTheDocument();
    await user.type(fields.key, "kxmwqzrtbvnp");
    const meter = screen.getByText("Razoável").closest("[aria-live]") as HTMLElement;
    expect(meter).toHaveAttribute("aria-live", "polite");
    expect(within(meter).getByText("Adicione mais caracteres ou um símbolo.")).toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Preferências" }));
    await user.click(screen.getByRole("radio", { name: "Deutsch" }));
    expect(within(meter).getByText("Mittel")).toBeInTheDocument();
    expect(within(meter).getByText("Füge mehr Zeichen oder ein Symbol hinzu.")).toBeInTheDocument();
    expect(screen.getByText("Erstelle deinen Tresor.")).toBeInTheDocument();
  });

  test("the support link asks for the support page and shows nothing when it fails", async () => {
    const { user, calls } = await openSetup({ open_support: reject("Não foi possível abrir o navegador.") });
    await user.click(screen.getByRole("button", { name: "Ajuda e suporte" }));
    expect(calls("open_support")).toEqual([undefined]);
    expect(screen.getByRole("alert")).toHaveTextContent("");
  });
});
