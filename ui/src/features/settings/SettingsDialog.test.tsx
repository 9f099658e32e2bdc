import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { renderApp } from "../../test/renderApp";

async function shortcutRows() {
  const dialog = await screen.findByRole("dialog", { name: "Preferências" });
  return within(dialog)
    .getAllByRole("listitem")
    .map((row) => row.firstElementChild!.textContent);
}

// The page's whole style sheet as the build puts it together: each @import
// replaced by the file it names, in place, so the cascade order is the page's.
function pageSheet(file: string): string {
  return readFileSync(file, "utf8").replace(/^@import "([^"]+)";$/gm, (_, name: string) => pageSheet(join(dirname(file), name)));
}

describe("SettingsDialog", () => {
  test("on the unlock screen F1 shows only the two rows that work there", async () => {
    renderApp({ status: "locked" });
    await screen.findByText("Seu cofre está bloqueado.");
    fireEvent.keyDown(window, { key: "F1" });
    expect(await shortcutRows()).toEqual(["Abrir preferências", "Mostrar atalhos"]);
    expect(screen.getByRole("tab", { name: "Atalhos de teclado" })).toHaveAttribute("aria-selected", "true");
  });

  test("on the vault screen every section and row is shown", async () => {
    renderApp({ status: "unlocked" });
    await screen.findByRole("button", { name: "Bloquear" });
    fireEvent.keyDown(window, { key: "F1" });
    const rows = await shortcutRows();
    expect(rows).toHaveLength(21);
    expect(rows).toContain("Bloquear o cofre");
    expect(rows).toContain("Imagem anterior / próxima");
    expect(rows).toContain("Buscar pelo nome");
    for (const section of ["Geral", "Arquivos e pastas", "Navegação", "Visualizador de imagens"])
      expect(screen.getByRole("heading", { name: section })).toBeInTheDocument();
  });

  test("keys are written with '+' and '/', and the arrows as one group", async () => {
    renderApp({ status: "unlocked" });
    await screen.findByRole("button", { name: "Bloquear" });
    fireEvent.keyDown(window, { key: "F1" });
    const keysOf = (label: string) =>
      (within(screen.getByRole("dialog")).getByText(label).closest("li")!.lastElementChild as HTMLElement).textContent;
    expect(keysOf("Nova pasta")).toBe("Ctrl+Shift+N");
    expect(keysOf("Voltar uma pasta")).toBe("Backspace/Alt+↑");
    expect(keysOf("Mover a seleção")).toBe("↑↓←→");
    expect(keysOf("Excluir pasta")).toBe("Delete");
  });

  test("on Apple systems keys are symbols and some actions use other keys", async () => {
    vi.spyOn(navigator, "platform", "get").mockReturnValue("MacIntel");
    renderApp({ status: "unlocked" });
    const settings = await screen.findByRole("button", { name: "Preferências" });
    expect(settings).toHaveAttribute("title", "Preferências (⌘,)");
    expect(screen.getByRole("button", { name: "Bloquear" })).toHaveAttribute("title", "Bloquear (⌘L)");
    fireEvent.keyDown(window, { key: "F1" });
    const keysOf = (label: string) =>
      (within(screen.getByRole("dialog")).getByText(label).closest("li")!.lastElementChild as HTMLElement).textContent;
    expect(await within(screen.getByRole("dialog")).findByText("Nova pasta")).toBeInTheDocument();
    expect(keysOf("Nova pasta")).toBe("⇧⌘N");
    expect(keysOf("Excluir pasta")).toBe("⌘⌫");
    expect(keysOf("Voltar uma pasta")).toBe("⌘↑/⌫");
    expect(keysOf("Limpar seleção")).toBe("esc");
  });

  test("tooltips name the keys on other systems", async () => {
    vi.spyOn(navigator, "platform", "get").mockReturnValue("Linux x86_64");
    renderApp({ status: "none" });
    const gear = await screen.findByRole("button", { name: "Preferências" });
    expect(gear).toHaveAttribute("title", "Preferências (Ctrl+,)");
  });

  test("keys while open: F1 and Ctrl+, switch tabs, Esc closes and goes no further", async () => {
    const { user } = renderApp({ status: "unlocked" });
    await screen.findByRole("button", { name: "Bloquear" });
    fireEvent.keyDown(window, { key: ",", ctrlKey: true });
    const dialog = await screen.findByRole("dialog", { name: "Preferências" });
    expect(dialog).toHaveAttribute("aria-modal", "true");
    expect(screen.getByRole("tab", { name: "Geral" })).toHaveAttribute("aria-selected", "true");
    // The current theme takes the focus when the general tab opens.
    expect(screen.getByRole("radio", { name: "Dispositivo" })).toHaveFocus();

    const escape = vi.fn();
    document.addEventListener("keydown", escape);
    fireEvent.keyDown(window, { key: "F1" });
    expect(screen.getByRole("tab", { name: "Atalhos de teclado" })).toHaveAttribute("aria-selected", "true");
    fireEvent.keyDown(window, { key: ",", metaKey: true });
    expect(screen.getByRole("tab", { name: "Geral" })).toHaveAttribute("aria-selected", "true");
    // Ctrl+L is the vault screen's: not while the dialog is open.
    fireEvent.keyDown(window, { key: "l", ctrlKey: true });
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(escape).not.toHaveBeenCalledWith(expect.objectContaining({ key: "Escape" }));
    document.removeEventListener("keydown", escape);
    expect(screen.getByRole("button", { name: "Bloquear" })).toBeInTheDocument();
  });

  test("a press on the backdrop closes; a press inside does not", async () => {
    const { user } = renderApp({ status: "none" });
    await user.click(await screen.findByRole("button", { name: "Preferências" }));
    const dialog = screen.getByRole("dialog");
    fireEvent.mouseDown(within(dialog).getByRole("heading", { name: "Preferências" }));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    fireEvent.mouseDown(dialog.parentElement!);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  test("the close button says Esc and closes", async () => {
    const { user } = renderApp({ status: "none" });
    await user.click(await screen.findByRole("button", { name: "Preferências" }));
    const close = screen.getByRole("button", { name: "Fechar" });
    expect(close).toHaveAttribute("title", "Fechar (Esc)");
    await user.click(close);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  test("choosing a theme applies and stores it at once", async () => {
    const { user } = renderApp({ status: "none" });
    await user.click(await screen.findByRole("button", { name: "Preferências" }));
    const group = screen.getByRole("radiogroup", { name: "Tema" });
    await user.click(within(group).getByRole("radio", { name: "Escuro" }));
    expect(document.documentElement.dataset.theme).toBe("dark");
    expect(localStorage.getItem("vq-theme")).toBe("dark");
    expect(within(group).getByRole("radio", { name: "Escuro" })).toHaveAttribute("aria-checked", "true");
    expect(within(group).getByRole("radio", { name: "Dispositivo" })).toHaveAttribute("aria-checked", "false");
    // Arrow keys move the choice as in a native radio group.
    await user.keyboard("{ArrowRight}");
    expect(localStorage.getItem("vq-theme")).toBe("system");
  });

  test("the language choices have the rounded corners of the theme cards beside them", async () => {
    const sheet = document.createElement("style");
    sheet.textContent = pageSheet("src/styles.css");
    document.head.append(sheet);
    try {
      const { user } = renderApp({ status: "none" });
      await user.click(await screen.findByRole("button", { name: "Preferências" }));
      const rootStyle = getComputedStyle(document.documentElement);
      const radius = (element: Element) =>
        getComputedStyle(element).borderRadius.replace(/var\((--[\w-]+)\)/g, (_, name: string) => rootStyle.getPropertyValue(name).trim());
      const choices = [
        ...within(screen.getByRole("radiogroup", { name: "Tema" })).getAllByRole("radio"),
        ...within(screen.getByRole("radiogroup", { name: "Idioma" })).getAllByRole("radio"),
      ];
      expect(choices.map(radius)).toEqual(choices.map(() => "12px"));
    } finally {
      sheet.remove();
    }
  });

  test("languages are listed by their native names with their own language tags", async () => {
    const { user } = renderApp({ status: "none" });
    await user.click(await screen.findByRole("button", { name: "Preferências" }));
    const group = screen.getByRole("radiogroup", { name: "Idioma" });
    const options = within(group).getAllByRole("radio");
    expect(options.map((o) => [o.textContent, o.getAttribute("lang")])).toEqual([
      ["Português", "pt-BR"],
      ["English", "en-US"],
      ["Español", "es-ES"],
      ["Français", "fr-FR"],
      ["Deutsch", "de-DE"],
      ["Italiano", "it-IT"],
    ]);
    expect(options[0]).toHaveAttribute("aria-checked", "true");
    await user.click(options[3]);
    expect(localStorage.getItem("vq-lang")).toBe("fr");
    expect(document.documentElement.lang).toBe("fr-FR");
    expect(screen.getByRole("dialog", { name: "Préférences" })).toBeInTheDocument();
    expect(screen.getByText("Créez votre coffre.")).toBeInTheDocument();
  });
});

describe("locking by itself", () => {
  test("5 minutes and the session by default; each choice is stored and told to the window", async () => {
    const { user, host } = renderApp({ status: "none" });
    await user.click(await screen.findByRole("button", { name: "Preferências" }));
    const group = screen.getByRole("radiogroup", { name: "Bloquear automaticamente" });
    expect(within(group).getAllByRole("radio").map((r) => r.textContent)).toEqual([
      "Nunca",
      "1 minuto",
      "5 minutos",
      "15 minutos",
      "60 minutos",
    ]);
    expect(within(group).getByRole("radio", { name: "5 minutos" })).toHaveAttribute("aria-checked", "true");
    const session = screen.getByRole("checkbox", { name: /Bloquear quando a sessão for bloqueada/ });
    expect(session).toBeChecked();
    expect(host.autoLock).toHaveBeenLastCalledWith(5, true);

    await user.click(within(group).getByRole("radio", { name: "Nunca" }));
    expect(localStorage.getItem("vq-auto-lock")).toBe("0");
    expect(host.autoLock).toHaveBeenLastCalledWith(0, true);
    await user.click(session);
    expect(localStorage.getItem("vq-lock-with-session")).toBe("off");
    expect(host.autoLock).toHaveBeenLastCalledWith(0, false);
  });

  test.each([
    [null, null, 5, true],
    ["15", "off", 15, false],
    ["60", "on", 60, true],
    ["7", "maybe", 5, true], // not a choice the page offers
  ])("stored %s / %s: the window is told %s minutes, session %s, as the page starts", async (idle, session, minutes, on) => {
    if (idle !== null) localStorage.setItem("vq-auto-lock", idle);
    if (session !== null) localStorage.setItem("vq-lock-with-session", session);
    const { host } = renderApp({ status: "locked" });
    await screen.findByText("Seu cofre está bloqueado.");
    expect(host.autoLock).toHaveBeenCalledWith(minutes, on);
  });

  test("where the desktop cannot tell of session locks or sleep, the choice says so and cannot be made", async () => {
    const { user } = renderApp({ status: "none" }, { session: "unavailable" });
    await user.click(await screen.findByRole("button", { name: "Preferências" }));
    const session = screen.getByRole("checkbox", { name: /Bloquear quando a sessão for bloqueada/ });
    await waitFor(() => expect(session).toBeDisabled());
    expect(session).not.toBeChecked();
    expect(session).toHaveAccessibleDescription("Indisponível neste computador");
  });
});
