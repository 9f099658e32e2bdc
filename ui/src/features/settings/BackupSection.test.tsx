import { act, screen, waitFor, within } from "@testing-library/react";
import { vi } from "vitest";
import { pending, reject } from "../../test/fakeHost";
import { renderApp } from "../../test/renderApp";
import { lastBackupPref, readLastBackup } from "../../lib/prefs/lastBackup";

const summary = { files: 3, copied: 2, bytes: 2048, removed: 1, damaged: [] };

async function openBackup(answers: Parameters<typeof renderApp>[0]) {
  const app = renderApp({ status: "unlocked", cancel: null, ...answers });
  await app.user.click(await screen.findByRole("button", { name: "Preferências" }));
  const dialog = await screen.findByRole("dialog", { name: "Preferências" });
  await app.user.click(within(dialog).getByRole("tab", { name: "Cofre" }));
  const section = within(dialog).getByRole("heading", { name: "Fazer cópia de segurança" }).closest("section") as HTMLElement;
  return { ...app, dialog, section: within(section) };
}

describe("the backup section of the preferences", () => {
  test("backs up to the chosen folder with progress and Cancel, sums up, and remembers the folder and time", async () => {
    vi.spyOn(Date, "now").mockReturnValue(1_800_000_000_000);
    const answer = pending();
    const { user, host, section, invoke, calls } = await openBackup({ backup_vault: () => answer.promise });
    vi.mocked(host.chooseFolder).mockResolvedValueOnce("/media/disco/cofre");
    await user.click(section.getByRole("button", { name: "Escolher pasta..." }));
    await waitFor(() => expect(calls("backup_vault")).toEqual([{ dest: "/media/disco/cofre", verify: false }]));
    const progress = (invoke.mock.calls.find(([cmd]) => cmd === "backup_vault") as unknown[])[2] as (
      done: number,
      total: number,
    ) => void;
    act(() => progress(300, 1200));
    expect(section.getByRole("progressbar")).toHaveAttribute("aria-valuenow", "300");
    await user.click(section.getByRole("button", { name: "Cancelar" }));
    expect(calls("cancel")).toHaveLength(1);
    await act(async () => answer.resolve(summary));
    expect(await section.findByRole("status")).toHaveTextContent(
      "Cópia pronta: 3 arquivos na cópia, 2 copiados agora, 1 removido.",
    );
    expect(readLastBackup()).toEqual({ folder: "/media/disco/cofre", time: 1_800_000_000 });
    expect(section.getByText(/Última cópia: .*, em \/media\/disco\/cofre/)).toBeInTheDocument();
  });

  test("backing up again goes to the remembered folder without asking, and can check the copies there", async () => {
    localStorage.setItem(lastBackupPref, JSON.stringify({ folder: "/backup", time: 1_700_000_000 }));
    const { user, host, section, calls } = await openBackup({
      backup_vault: { ...summary, damaged: ["a", "b"] },
    });
    await user.click(section.getByRole("checkbox", { name: "Verificar também as cópias que já estão na pasta" }));
    await user.click(section.getByRole("button", { name: "Copiar de novo" }));
    await section.findByRole("status");
    expect(host.chooseFolder).not.toHaveBeenCalled();
    expect(calls("backup_vault")).toEqual([{ dest: "/backup", verify: true }]);
    expect(section.getByRole("status")).toHaveTextContent("2 arquivos danificados no cofre não foram copiados.");
  });

  test("a cancelled chooser sends nothing; a refusal is shown and nothing is remembered", async () => {
    const { user, host, section, calls } = await openBackup({
      backup_vault: reject("Esta pasta contém outros arquivos e não é uma cópia de segurança deste cofre."),
    });
    await user.click(section.getByRole("button", { name: "Escolher pasta..." }));
    expect(calls("backup_vault")).toHaveLength(0);
    vi.mocked(host.chooseFolder).mockResolvedValueOnce("/home/eu/Documentos");
    await user.click(section.getByRole("button", { name: "Escolher pasta..." }));
    expect(await section.findByRole("alert")).toHaveTextContent(
      "Esta pasta contém outros arquivos e não é uma cópia de segurança deste cofre.",
    );
    expect(readLastBackup()).toBeNull();
    expect(section.queryByRole("button", { name: "Copiar de novo" })).toBeNull();
  });

  test("the vault screen reminds quietly of files no backup holds, until one is made", async () => {
    const file = (id: string, added: number) => ({ id, name: `${id}.txt`, size: 1, added, modified: 0, folder: null });
    localStorage.setItem(lastBackupPref, JSON.stringify({ folder: "/b", time: 1_700_000_000 }));
    vi.spyOn(Date, "now").mockReturnValue(1_800_000_000_000);
    const listing = { folders: [], files: [file("old", 1_600_000_000), file("new", 1_750_000_000)] };
    const { user, section, dialog } = await openBackup({ list_files: listing, backup_vault: summary });
    expect(screen.getByText("Há arquivos novos desde a última cópia de segurança")).toBeInTheDocument();
    await user.click(section.getByRole("button", { name: "Copiar de novo" }));
    await section.findByRole("status");
    await user.click(within(dialog).getByRole("button", { name: "Fechar" }));
    expect(screen.queryByText("Há arquivos novos desde a última cópia de segurança")).toBeNull();
    expect(screen.queryByText("Nenhuma cópia de segurança feita")).toBeNull();
  });

  test("with files and no backup ever the reminder says so", async () => {
    const file = { id: "1", name: "f.txt", size: 1, added: 1, modified: 0, folder: null };
    renderApp({ status: "unlocked", list_files: { folders: [], files: [file] } });
    expect(await screen.findByText("Nenhuma cópia de segurança feita")).toBeInTheDocument();
  });

  test("an empty vault shows no reminder", async () => {
    renderApp({ status: "unlocked" });
    await screen.findByText("Nada escondido ainda.");
    expect(document.querySelector(".backup-reminder")).toBeNull();
  });
});
