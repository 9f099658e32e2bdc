import { act, screen, waitFor } from "@testing-library/react";
import { vi } from "vitest";
import { pending, reject } from "../../test/fakeHost";
import { renderApp } from "../../test/renderApp";

async function openRestore(answers: Parameters<typeof renderApp>[0]) {
  const app = renderApp({ status: "none", cancel: null, ...answers });
  await app.user.click(await screen.findByRole("button", { name: "Restaurar de uma cópia de segurança" }));
  return app;
}

describe("restoring a vault from a backup on the setup screen", () => {
  test("takes the chosen folder and the key, shows progress with Cancel, sums up and opens the vault", async () => {
    const answer = pending();
    const { user, host, invoke, calls } = await openRestore({ restore_vault: () => answer.promise });
    expect(screen.getByRole("heading", { name: "Restaurar de uma cópia de segurança" })).toBeInTheDocument();
    vi.mocked(host.chooseFolder).mockResolvedValueOnce("/media/disco/cofre");
    await user.click(screen.getByRole("button", { name: "Escolher..." }));
    expect(await screen.findByText("/media/disco/cofre")).toBeInTheDocument();
    await user.type(screen.getByLabelText("Chave de acesso"), "a chave de sempre{Enter}");
    expect(calls("restore_vault")).toEqual([{ source: "/media/disco/cofre", key: "a chave de sempre" }]);
    const progress = (invoke.mock.calls.find(([cmd]) => cmd === "restore_vault") as unknown[])[2] as (
      done: number,
      total: number,
    ) => void;
    act(() => progress(5, 10));
    expect(screen.getByRole("progressbar")).toHaveAttribute("aria-valuenow", "5");
    await user.click(screen.getByRole("button", { name: "Cancelar" }));
    expect(calls("cancel")).toHaveLength(1);
    await act(async () => answer.resolve({ files: 4, damaged: ["x"] }));
    expect(await screen.findByRole("status")).toHaveTextContent("Cofre restaurado: 4 arquivos, 1 danificado ficou de fora.");
    await user.click(screen.getByRole("button", { name: "Abrir o cofre" }));
    expect(await screen.findByRole("button", { name: "Bloquear" })).toBeInTheDocument();
  });

  test("asks for the folder first, shows the backend's refusal, and goes back to creating", async () => {
    const { user, host, calls } = await openRestore({ restore_vault: reject("Chave incorreta.") });
    await user.type(screen.getByLabelText("Chave de acesso"), "qualquer chave{Enter}");
    expect(screen.getByRole("alert")).toHaveTextContent("Escolha a pasta da cópia de segurança.");
    expect(calls("restore_vault")).toHaveLength(0);
    vi.mocked(host.chooseFolder).mockResolvedValueOnce("/b");
    await user.click(screen.getByRole("button", { name: "Escolher..." }));
    await screen.findByText("/b");
    await user.click(screen.getByRole("button", { name: "Restaurar cofre" }));
    await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent("Chave incorreta."));
    expect(screen.getByLabelText("Chave de acesso")).toHaveValue("qualquer chave");
    await user.click(screen.getByRole("button", { name: "Criar um cofre novo" }));
    expect(await screen.findByText("Crie seu cofre.")).toBeInTheDocument();
  });
});
