import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { AppRoot } from "./AppRoot";
import { pending, reject } from "./test/fakeHost";
import { installColorScheme } from "./test/media";
import { renderApp } from "./test/renderApp";

describe("AppRoot", () => {
  test.each([
    ["none", "Crie seu cofre."],
    ["locked", "Seu cofre está bloqueado."],
  ])("status %s shows its screen", async (status, text) => {
    const { calls } = renderApp({ status });
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(calls("status")).toHaveLength(1);
  });

  test("status unlocked shows the vault screen with its lock button", async () => {
    renderApp({ status: "unlocked" });
    expect(await screen.findByRole("button", { name: "Bloquear" })).toBeInTheDocument();
  });

  test("a failed status shows the setup screen", async () => {
    renderApp({ status: reject("Não foi possível ler ou gravar o arquivo.") });
    expect(await screen.findByText("Crie seu cofre.")).toBeInTheDocument();
  });

  // Every command of this window is refused; only the reason is worth showing.
  test("a status refused because the vault is open elsewhere says so, and offers no form", async () => {
    vi.spyOn(navigator, "languages", "get").mockReturnValue(["en-US"]);
    renderApp({ status: reject("O Marrowvale já está aberto em outra janela ou programa.") });
    expect(await screen.findByRole("alert")).toHaveTextContent("Marrowvale is already open in another window or program.");
    expect(screen.queryByText("Create your vault.")).not.toBeInTheDocument();
    expect(screen.queryByRole("textbox")).not.toBeInTheDocument();
    expect(screen.queryByRole("button")).not.toBeInTheDocument();
  });

  test("shows nothing but the background while status has not answered", async () => {
    const answer = pending();
    renderApp({ status: answer });
    expect(screen.queryByRole("heading")).not.toBeInTheDocument();
    expect(screen.queryByRole("button")).not.toBeInTheDocument();
    answer.resolve("locked");
    expect(await screen.findByText("Seu cofre está bloqueado.")).toBeInTheDocument();
  });

  test("the web view's own context menu never opens", async () => {
    renderApp({ status: "none" });
    await screen.findByText("Crie seu cofre.");
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    screen.getByText("Crie seu cofre.").dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });

  test("a missing desktop host counts as a failed status", async () => {
    delete window.marrowvale;
    render(<AppRoot />);
    expect(await screen.findByText("Crie seu cofre.")).toBeInTheDocument();
  });
});

describe("start-up preferences", () => {
  const root = document.documentElement;

  test("language from the web view's preferred languages, not stored", async () => {
    vi.spyOn(navigator, "languages", "get").mockReturnValue(["de-AT", "en-US"]);
    renderApp({ status: "none" });
    expect(await screen.findByText("Erstelle deinen Tresor.")).toBeInTheDocument();
    expect(root.lang).toBe("de-DE");
    expect(localStorage.getItem("vq-lang")).toBeNull();
  });

  test("an unsupported preferred language falls back to Portuguese", async () => {
    vi.spyOn(navigator, "languages", "get").mockReturnValue(["zh-CN"]);
    renderApp({ status: "none" });
    expect(await screen.findByText("Crie seu cofre.")).toBeInTheDocument();
    expect(root.lang).toBe("pt-BR");
  });

  test("a stored language wins over the web view's", async () => {
    localStorage.setItem("vq-lang", "it");
    vi.spyOn(navigator, "languages", "get").mockReturnValue(["de-AT"]);
    renderApp({ status: "none" });
    expect(await screen.findByText("Crea la tua cassaforte.")).toBeInTheDocument();
  });

  test("theme system follows the system's colour scheme as it changes", async () => {
    const system = installColorScheme(false);
    renderApp({ status: "none" });
    await screen.findByText("Crie seu cofre.");
    expect(root.dataset.theme).toBe("light");
    expect(root.style.colorScheme).toBe("light");
    act(() => system.setDark(true));
    expect(root.dataset.theme).toBe("dark");
    expect(root.style.colorScheme).toBe("dark");
  });

  test.each([
    ["light", true, "light"],
    ["dark", false, "dark"],
    ["bogus", true, "dark"], // unknown stored value: system
  ])("stored theme %s with a dark system %s gives %s, and ignores system changes unless system", async (stored, dark, shown) => {
    localStorage.setItem("vq-theme", stored);
    const system = installColorScheme(dark);
    renderApp({ status: "none" });
    await screen.findByText("Crie seu cofre.");
    expect(root.dataset.theme).toBe(shown);
    act(() => system.setDark(!dark));
    expect(root.dataset.theme).toBe(stored === "bogus" ? (dark ? "light" : "dark") : shown);
  });

  test("unreadable and unwritable storage: defaults, and choices last for the page", async () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    const { user } = renderApp({ status: "none" });
    await screen.findByText("Crie seu cofre.");
    expect(root.dataset.theme).toBe("light");
    await user.click(screen.getByRole("button", { name: "Preferências" }));
    await user.click(screen.getByRole("radio", { name: "English" }));
    await user.click(screen.getByRole("radio", { name: "Dark" }));
    expect(screen.getByText("Create your vault.")).toBeInTheDocument();
    expect(root.dataset.theme).toBe("dark");
  });
});

describe("locking", () => {
  test("the lock button calls lock and shows the unlock screen, even when lock fails", async () => {
    const { user, calls } = renderApp({ status: "unlocked", lock: reject("Não foi possível ler ou gravar o arquivo.") });
    await user.click(await screen.findByRole("button", { name: "Bloquear" }));
    expect(await screen.findByText("Seu cofre está bloqueado.")).toBeInTheDocument();
    expect(calls("lock")).toHaveLength(1);
  });

  test("Ctrl+L and Cmd+L lock from the vault screen", async () => {
    for (const modifier of [{ ctrlKey: true }, { metaKey: true }]) {
      const { calls, unmount } = renderApp({ status: "unlocked" });
      await screen.findByRole("button", { name: "Bloquear" });
      fireEvent.keyDown(window, { key: "l", ...modifier });
      expect(await screen.findByText("Seu cofre está bloqueado.")).toBeInTheDocument();
      expect(calls("lock")).toHaveLength(1);
      unmount();
    }
  });

  test("the files leave the screen at once, while lock still waits; an unlock meanwhile waits for it", async () => {
    const lock = pending();
    const listing = { folders: [], files: [{ id: "1", name: "férias.jpg", folder: null, size: 10, added: 1, modified: 0 }] };
    const { user, calls } = renderApp({ status: "unlocked", list_files: listing, thumbnail: pending(), lock, unlock: null });
    await screen.findByText("férias.jpg");
    await user.click(screen.getByRole("button", { name: "Bloquear" }));
    expect(screen.getByText("Seu cofre está bloqueado.")).toBeInTheDocument();
    expect(document.body).not.toHaveTextContent("férias.jpg");
    expect(calls("lock")).toHaveLength(1);

    await user.type(screen.getByPlaceholderText("Chave de acesso"), "correct horse battery{Enter}");
    expect(calls("unlock")).toHaveLength(0);
    lock.resolve(null);
    await screen.findByRole("button", { name: "Bloquear" });
    expect(calls("unlock")).toHaveLength(1);
  });

  test("a failed first listing goes back to the unlock screen without locking", async () => {
    const { calls } = renderApp({ status: "unlocked", list_files: reject("O Marrowvale está bloqueado.") });
    expect(await screen.findByText("Seu cofre está bloqueado.")).toBeInTheDocument();
    expect(calls("lock")).toHaveLength(0);
  });

  test("after locking, unlocking starts a fresh vault screen with a new listing", async () => {
    const { user, calls } = renderApp({ status: "unlocked", unlock: null });
    await user.click(await screen.findByRole("button", { name: "Bloquear" }));
    await user.type(await screen.findByPlaceholderText("Chave de acesso"), "correct horse battery{Enter}");
    await screen.findByRole("button", { name: "Bloquear" });
    await waitFor(() => expect(calls("list_files")).toHaveLength(2));
  });
});
