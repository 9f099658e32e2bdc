import { act, render, screen } from "@testing-library/react";
import { Toast, toastDuration, useToast, type ShowToast } from "./Toast";

function harness() {
  let show!: ShowToast;
  let clear!: () => void;
  function Host() {
    const { toast, showToast, clearToast } = useToast();
    show = showToast;
    clear = clearToast;
    return <Toast toast={toast} />;
  }
  render(<Host />);
  const region = screen.getByRole("status");
  return { region, show: (...a: Parameters<ShowToast>) => act(() => show(...a)), clear: () => act(() => clear()) };
}

describe("toast", () => {
  beforeEach(() => vi.useFakeTimers());

  test("a notice hides after 2800 ms; a new one replaces it and restarts the count", () => {
    const { region, show } = harness();
    show("Pasta excluída.");
    act(() => vi.advanceTimersByTime(toastDuration - 100));
    show("Arquivo restaurado.");
    expect(region).toHaveTextContent("Arquivo restaurado.");
    expect(region).not.toHaveTextContent("Pasta excluída.");
    act(() => vi.advanceTimersByTime(toastDuration - 1));
    expect(region).toHaveTextContent("Arquivo restaurado.");
    act(() => vi.advanceTimersByTime(1));
    expect(region).toBeEmptyDOMElement();
  });

  test("a sticky notice stays until replaced or cleared, and is not hidden by an earlier timer", () => {
    const { region, show, clear } = harness();
    show("Movido para Fotos.");
    show("Abrindo...", { sticky: true });
    act(() => vi.advanceTimersByTime(10 * toastDuration));
    expect(region).toHaveTextContent("Abrindo...");
    clear();
    expect(region).toBeEmptyDOMElement();
  });

  test("an error notice is marked apart from ordinary ones", () => {
    const { region, show } = harness();
    show("Destino inválido.", { error: true });
    expect(region.firstElementChild).toHaveClass("toast", "error");
    show("Arquivo restaurado.");
    expect(region.firstElementChild).not.toHaveClass("error");
  });
});
