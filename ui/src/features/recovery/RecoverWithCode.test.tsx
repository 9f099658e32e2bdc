import { screen, waitFor } from "@testing-library/react";
import { pending, reject } from "../../test/fakeHost";
import { renderApp } from "../../test/renderApp";

describe("a forgotten key on the unlock screen", () => {
  test("the code and a new key under the rules of creating one open the vault", async () => {
    const answer = pending();
    const { user, calls } = renderApp({
      status: "locked",
      recover_with_code: [reject("Código de recuperação incorreto."), () => answer.promise],
    });
    await user.click(await screen.findByRole("button", { name: "Esqueceu sua chave?" }));
    const codeField = screen.getByLabelText("Código de recuperação");
    const next = screen.getByLabelText("Nova chave");
    const confirm = screen.getByLabelText("Confirmar chave");
    const submit = screen.getByRole("button", { name: "Abrir com a nova chave" });
    expect(codeField).toHaveFocus();
    expect(next).toHaveAttribute("type", "password");
    expect(submit).toBeDisabled();

    await user.type(codeField, "abcd efgh");
    await user.type(next, "curta");
    await user.type(confirm, "curta");
    await user.click(submit);
    expect(screen.getByRole("alert")).toHaveTextContent("A chave precisa ter pelo menos 10 caracteres.");
    await user.type(next, " mas agora longa");
    await user.click(submit);
    expect(screen.getByRole("alert")).toHaveTextContent("As chaves não coincidem.");
    await user.type(confirm, " mas agora longa");
    await user.click(submit);
    await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent("Código de recuperação incorreto."));
    expect(calls("recover_with_code")).toEqual([{ code: "abcd efgh", new: "curta mas agora longa" }]);

    await user.click(submit);
    expect(screen.getByRole("button", { name: "Abrindo..." })).toBeDisabled();
    expect(codeField).toBeDisabled();
    answer.resolve(null);
    expect(await screen.findByRole("button", { name: "Bloquear" })).toBeInTheDocument();
    expect(calls("recover_with_code")).toHaveLength(2);
    expect(calls("unlock")).toHaveLength(0);
  });

  test("going back shows the key field again and sends nothing", async () => {
    const { user, calls } = renderApp({ status: "locked", recover_with_code: null });
    await user.click(await screen.findByRole("button", { name: "Esqueceu sua chave?" }));
    await user.click(screen.getByRole("button", { name: "Voltar para a chave" }));
    expect(screen.getByLabelText("Chave de acesso")).toBeInTheDocument();
    expect(screen.queryByLabelText("Código de recuperação")).toBeNull();
    expect(calls("recover_with_code")).toHaveLength(0);
  });
});
