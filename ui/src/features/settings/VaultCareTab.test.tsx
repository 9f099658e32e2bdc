import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { pending, reject } from "../../test/fakeHost";
import { renderApp } from "../../test/renderApp";

async function openVaultTab(answers: Parameters<typeof renderApp>[0]) {
  const app = renderApp({ status: "unlocked", ...answers });
  await app.user.click(await screen.findByRole("button", { name: "Preferências" }));
  const dialog = await screen.findByRole("dialog", { name: "Preferências" });
  await app.user.click(within(dialog).getByRole("tab", { name: "Cofre" }));
  return { ...app, dialog };
}

describe("the vault tab of the preferences", () => {
  test("is offered only while the vault is open", async () => {
    renderApp({ status: "locked" });
    await screen.findByText("Seu cofre está bloqueado.");
    fireEvent.keyDown(window, { key: "F1" });
    const dialog = await screen.findByRole("dialog", { name: "Preferências" });
    expect(within(dialog).queryByRole("tab", { name: "Cofre" })).toBeNull();
  });

  test("changing the key follows the rules of creating one and says so when done", async () => {
    const { user, dialog, calls } = await openVaultTab({ change_key: [reject("Chave incorreta."), null] });
    const current = within(dialog).getByLabelText("Chave atual");
    const next = within(dialog).getByLabelText("Nova chave");
    const confirm = within(dialog).getByLabelText("Confirmar chave");
    const submit = within(dialog).getByRole("button", { name: "Trocar a chave" });
    const section = current.closest("section") as HTMLElement;
    expect(within(dialog).getByText(/cópia antiga do cabeçalho/)).toBeInTheDocument();

    await user.type(current, "a chave de antes");
    await user.type(next, "curta");
    await user.type(confirm, "curta");
    await user.click(submit);
    expect(within(section).getByRole("alert")).toHaveTextContent("A chave precisa ter pelo menos 10 caracteres.");
    await user.type(next, " mas agora longa");
    await user.click(submit);
    expect(within(section).getByRole("alert")).toHaveTextContent("As chaves não coincidem.");
    expect(dialog.querySelector(".meter-label")?.textContent).not.toBe("");
    await user.type(confirm, " mas agora longa");
    await user.click(submit);
    await waitFor(() => expect(within(section).getByRole("alert")).toHaveTextContent("Chave incorreta."));
    await user.click(submit);
    expect(await within(dialog).findByText("A chave foi trocada.")).toBeInTheDocument();
    expect(calls("change_key")).toEqual([
      { old: "a chave de antes", new: "curta mas agora longa" },
      { old: "a chave de antes", new: "curta mas agora longa" },
    ]);
    expect(current).toHaveValue("");
    expect(next).toHaveValue("");
  });

  test("the check shows its progress, can be cancelled, and sums up in the page's number format", async () => {
    const answer = pending();
    const { user, dialog, invoke, calls } = await openVaultTab({ check_vault: () => answer.promise, cancel: null });
    await user.click(within(dialog).getByRole("button", { name: "Verificar o cofre" }));
    const call = invoke.mock.calls.find(([cmd]) => cmd === "check_vault") as unknown[];
    const progress = call[2] as (done: number, total: number) => void;
    act(() => progress(250, 1000));
    expect(within(dialog).getByRole("progressbar")).toHaveAttribute("aria-valuenow", "250");
    await user.click(within(dialog).getByRole("button", { name: "Cancelar" }));
    expect(calls("cancel")).toHaveLength(1);
    await act(async () => answer.resolve({ checked: 1204, bytes: 5, problems: [] }));
    expect(await within(dialog).findByRole("status")).toHaveTextContent("1.204 arquivos verificados, nenhum problema");
  });

  test("each problem offers its own repair, confirmed first; a damaged file only its restore", async () => {
    const problems = [
      { kind: "damaged", id: "d1", name: "foto.jpg", file: "d1.vq" },
      { kind: "missing", id: "m1", name: "nota.txt", file: "m1.vq" },
      { kind: "orphan", file: "o1.vq" },
    ];
    const { user, dialog, calls } = await openVaultTab({
      check_vault: { checked: 2, bytes: 9, problems },
      remove_stray_file: null,
      forget_entry: null,
    });
    await user.click(within(dialog).getByRole("button", { name: "Verificar o cofre" }));
    expect(await within(dialog).findByText("2 arquivos verificados, 3 problemas")).toBeInTheDocument();
    const row = (name: string) => within(dialog).getByText(name).closest("li") as HTMLElement;
    expect(within(row("foto.jpg")).getAllByRole("button").map((b) => b.textContent)).toEqual(["Restaurar..."]);
    expect(within(row("foto.jpg")).getByText(/não deixa nada para trás/)).toBeInTheDocument();

    await user.click(within(row("o1.vq")).getByRole("button", { name: "Remover arquivo" }));
    expect(calls("remove_stray_file")).toHaveLength(0);
    await user.click(within(row("o1.vq")).getByRole("button", { name: "Sim, remover" }));
    await waitFor(() => expect(within(dialog).queryByText("o1.vq")).toBeNull());
    expect(calls("remove_stray_file")).toEqual([{ file: "o1.vq" }]);

    await user.click(within(row("nota.txt")).getByRole("button", { name: "Tirar da lista" }));
    await user.click(within(row("nota.txt")).getByRole("button", { name: "Sim, remover" }));
    await waitFor(() => expect(within(dialog).queryByText("nota.txt")).toBeNull());
    expect(calls("forget_entry")).toEqual([{ id: "m1" }]);
  });

  test("a stray whose name is not text shows its display name and is removed by its escaped name", async () => {
    const problems = [{ kind: "partial", file: "%FF%FE.part", display: "\uFFFD\uFFFD.part" }];
    const { user, dialog, calls } = await openVaultTab({
      check_vault: { checked: 0, bytes: 0, problems },
      remove_stray_file: null,
    });
    await user.click(within(dialog).getByRole("button", { name: "Verificar o cofre" }));
    const row = (await within(dialog).findByText("\uFFFD\uFFFD.part")).closest("li") as HTMLElement;
    expect(within(row).queryByText("%FF%FE.part")).toBeNull();
    await user.click(within(row).getByRole("button", { name: "Remover arquivo" }));
    await user.click(within(row).getByRole("button", { name: "Sim, remover" }));
    await waitFor(() => expect(within(dialog).queryByText("\uFFFD\uFFFD.part")).toBeNull());
    expect(calls("remove_stray_file")).toEqual([{ file: "%FF%FE.part" }]);
  });

  test("a missing folder of protected files is told as such and offers no repair", async () => {
    const { user, dialog } = await openVaultTab({
      check_vault: { checked: 3, bytes: 0, problems: [{ kind: "files_missing", file: "files" }] },
    });
    await user.click(within(dialog).getByRole("button", { name: "Verificar o cofre" }));
    const row = (await within(dialog).findByText(/a pasta dos arquivos protegidos não está no cofre/)).closest(
      "li",
    ) as HTMLElement;
    expect(within(row).queryAllByRole("button")).toHaveLength(0);
  });

  test("the header copy goes where the save dialog says, with its one sentence", async () => {
    const { user, dialog, host, calls } = await openVaultTab({ export_header: null });
    vi.mocked(host.saveFile).mockResolvedValue("/home/ana/cópia.json");
    expect(within(dialog).getByText(/se o cabeçalho original se perder/)).toBeInTheDocument();
    await user.click(within(dialog).getByRole("button", { name: "Exportar cópia do cabeçalho" }));
    expect(await within(dialog).findByText("Cópia do cabeçalho salva.")).toBeInTheDocument();
    expect(calls("export_header")).toEqual([{ dest: "/home/ana/cópia.json" }]);
  });
});
