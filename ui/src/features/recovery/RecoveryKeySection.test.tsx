import { screen, waitFor, within } from "@testing-library/react";
import { reject } from "../../test/fakeHost";
import { renderApp } from "../../test/renderApp";

const code = "ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2-3456";

async function openVaultTab(answers: Parameters<typeof renderApp>[0]) {
  const app = renderApp({ status: "unlocked", ...answers });
  await app.user.click(await screen.findByRole("button", { name: "Preferências" }));
  const dialog = await screen.findByRole("dialog", { name: "Preferências" });
  await app.user.click(within(dialog).getByRole("tab", { name: "Cofre" }));
  const section = (await within(dialog).findByRole("heading", { name: "Chave de recuperação" })).closest(
    "section",
  ) as HTMLElement;
  return { ...app, dialog, section };
}

describe("the recovery key in the preferences", () => {
  test("the code is shown once, copied, saved where the dialog says, and goes once a group is typed back", async () => {
    const { user, section, host, calls } = await openVaultTab({
      recovery_key_status: { exists: false, created: 0 },
      create_recovery_key: code,
      save_recovery_code: null,
    });
    expect(await within(section).findByText("Ainda não há chave de recuperação.")).toBeInTheDocument();
    await user.click(within(section).getByRole("button", { name: "Criar chave de recuperação" }));
    expect(await within(section).findByText(code)).toBeInTheDocument();
    expect(within(section).getByText(/mostrado só uma vez/)).toBeInTheDocument();

    await user.click(within(section).getByRole("button", { name: "Copiar" }));
    expect(await navigator.clipboard.readText()).toBe(code);
    expect(within(section).getByRole("status")).toHaveTextContent("Código copiado.");

    vi.mocked(host.saveFile).mockResolvedValue("/home/ana/código.txt");
    await user.click(within(section).getByRole("button", { name: "Salvar como arquivo" }));
    await waitFor(() => expect(within(section).getByRole("status")).toHaveTextContent("Código salvo."));
    expect(calls("save_recovery_code")).toEqual([{ code, dest: "/home/ana/código.txt" }]);

    const check = within(section).getByLabelText(/Digite o grupo \d do código/);
    const group = Number(/grupo (\d)/.exec(check.closest("form")!.textContent!)![1]);
    const groups = code.split("-");
    const wrong = groups[group % groups.length];
    await user.type(check, wrong);
    await user.click(within(section).getByRole("button", { name: "Já anotei" }));
    expect(within(section).getByRole("alert")).toHaveTextContent("Esses caracteres não correspondem ao código.");
    expect(within(section).getByText(code)).toBeInTheDocument();

    await user.clear(check);
    await user.type(check, groups[group - 1].toLowerCase());
    await user.click(within(section).getByRole("button", { name: "Já anotei" }));
    expect(within(section).queryByText(code)).toBeNull();
    expect(within(section).getByRole("status")).toHaveTextContent("A chave de recuperação está pronta.");
    expect(within(section).getByRole("button", { name: "Criar nova chave de recuperação" })).toBeInTheDocument();
    expect(calls("create_recovery_key")).toHaveLength(1);
  });

  test("a save dialog closed without a name saves nothing", async () => {
    const { user, section, calls } = await openVaultTab({
      recovery_key_status: { exists: false, created: 0 },
      create_recovery_key: code,
      save_recovery_code: null,
    });
    await user.click(await within(section).findByRole("button", { name: "Criar chave de recuperação" }));
    await user.click(await within(section).findByRole("button", { name: "Salvar como arquivo" }));
    expect(calls("save_recovery_code")).toHaveLength(0);
    expect(within(section).queryByRole("status")).toBeNull();
  });

  test("an existing key tells its date, warns that a new one replaces it, and is removed once confirmed", async () => {
    const { user, section, calls } = await openVaultTab({
      recovery_key_status: { exists: true, created: 1766000000 },
      remove_recovery_key: [reject("Não foi possível ler ou gravar o arquivo."), null],
    });
    expect(await within(section).findByText("Chave de recuperação criada em 17 de dezembro de 2025.")).toBeInTheDocument();
    expect(within(section).getByText(/substitui o antigo/)).toBeInTheDocument();
    await user.click(within(section).getByRole("button", { name: "Remover chave de recuperação" }));
    expect(calls("remove_recovery_key")).toHaveLength(0);
    await user.click(within(section).getByRole("button", { name: "Sim, remover" }));
    await waitFor(() =>
      expect(within(section).getByRole("alert")).toHaveTextContent("Não foi possível ler ou gravar o arquivo."),
    );
    await user.click(within(section).getByRole("button", { name: "Sim, remover" }));
    await waitFor(() =>
      expect(within(section).getByRole("status")).toHaveTextContent("A chave de recuperação foi removida."),
    );
    expect(within(section).getByText("Ainda não há chave de recuperação.")).toBeInTheDocument();
    expect(within(section).getByRole("button", { name: "Criar chave de recuperação" })).toBeInTheDocument();
    expect(calls("remove_recovery_key")).toHaveLength(2);
  });
});
