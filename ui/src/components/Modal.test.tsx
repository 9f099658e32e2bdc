import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { Modal } from "./Modal";

// A page with a button that opens a dialog; the dialog's content is given.
function Page({ content, onClose }: { content: "buttons" | "autofocus" | "nothing"; onClose?: boolean }) {
  const [open, setOpen] = useState(false);
  const close = () => setOpen(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        open
      </button>
      {open && (
        <Modal label="Dialog" look="explorer" onClose={onClose ? close : undefined}>
          {content === "buttons" && (
            <>
              <button type="button">first</button>
              <button type="button" onClick={close}>
                last
              </button>
            </>
          )}
          {content === "autofocus" && (
            <button type="button" autoFocus onClick={close}>
              chosen
            </button>
          )}
        </Modal>
      )}
    </>
  );
}

describe("modal", () => {
  it.each([
    { content: "buttons" as const, focused: "dialog" },
    { content: "autofocus" as const, focused: "chosen" },
    { content: "nothing" as const, focused: "dialog" },
  ])("focuses $focused on open when the content is $content", async ({ content, focused }) => {
    const user = userEvent.setup();
    render(<Page content={content} />);
    await user.click(screen.getByText("open"));
    const dialog = screen.getByRole("dialog", { name: "Dialog" });
    expect(focused === "dialog" ? dialog : screen.getByText(focused)).toHaveFocus();
  });

  it("keeps Tab inside the dialog both ways and gives the focus back on close", async () => {
    const user = userEvent.setup();
    render(<Page content="buttons" />);
    const opener = screen.getByText("open");
    await user.click(opener);
    await user.tab();
    expect(screen.getByText("first")).toHaveFocus();
    await user.tab();
    expect(screen.getByText("last")).toHaveFocus();
    await user.tab();
    expect(screen.getByText("first")).toHaveFocus();
    await user.tab({ shift: true });
    expect(screen.getByText("last")).toHaveFocus();
    await user.click(screen.getByText("last"));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(opener).toHaveFocus();
  });

  it("keeps Tab on a dialog with nothing to focus", async () => {
    const user = userEvent.setup();
    render(<Page content="nothing" />);
    await user.click(screen.getByText("open"));
    await user.tab();
    expect(screen.getByRole("dialog")).toHaveFocus();
  });

  it.each([
    { onClose: true, closes: true },
    { onClose: false, closes: false },
  ])("a press on the backdrop closes it: $closes when it takes onClose $onClose", async ({ onClose, closes }) => {
    const user = userEvent.setup();
    render(<Page content="buttons" onClose={onClose} />);
    await user.click(screen.getByText("open"));
    const dialog = screen.getByRole("dialog");
    // A press inside the dialog never closes it.
    fireEvent.mouseDown(screen.getByText("first"));
    expect(dialog).toBeInTheDocument();
    fireEvent.mouseDown(dialog.parentElement!);
    if (closes) expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    else expect(dialog).toBeInTheDocument();
  });

  it("wears the look it is given", async () => {
    const user = userEvent.setup();
    render(<Page content="buttons" />);
    await user.click(screen.getByText("open"));
    const dialog = screen.getByRole("dialog");
    expect(dialog).toHaveClass("mv-dialog");
    expect(dialog.parentElement).toHaveClass("mv-backdrop");
  });
});
