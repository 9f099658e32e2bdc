import { en } from "../../../lib/i18n/tables/en";
import { fractionDone, reportTransfer, secondsLeft, startTransfer, timeLeftText } from "./transfer";

describe("the progress of one file", () => {
  test.each([
    // started at 0; [done, total, at] → seconds left
    { done: 50, total: 100, at: 1999, left: null },
    { done: 50, total: 100, at: 2000, left: 2 },
    { done: 25, total: 100, at: 4000, left: 12 },
    { done: 0, total: 100, at: 9000, left: null },
    { done: 100, total: 100, at: 9000, left: null },
  ])("$done of $total after $at ms leaves $left s", ({ done, total, at, left }) => {
    expect(secondsLeft(reportTransfer(startTransfer(0), done, total, at))).toBe(left);
  });

  test("what is shown never goes backwards nor past the total", () => {
    let transfer = reportTransfer(startTransfer(0), 80, 100, 10);
    transfer = reportTransfer(transfer, 40, 100, 20);
    expect(transfer.done).toBe(80);
    expect(fractionDone(reportTransfer(transfer, 500, 100, 30))).toBe(1);
    expect(fractionDone(startTransfer(0))).toBe(0);
  });

  test.each([
    [0.2, "About 1 second left"],
    [1, "About 1 second left"],
    [41.5, "About 42 seconds left"],
    [60, "About 1 minute left"],
    [61, "About 2 minutes left"],
  ])("%s s reads %s", (seconds, text) => {
    expect(timeLeftText(en, seconds)).toBe(text);
  });
});
