import { backupDue, lastBackupPref, readLastBackup, recordBackup } from "./lastBackup";

describe("the last backup remembered by the page", () => {
  test.each([
    ["nothing stored", null],
    ["not JSON", "{"],
    ["a number", "5"],
    ["no folder", JSON.stringify({ time: 5 })],
    ["an empty folder", JSON.stringify({ folder: "", time: 5 })],
    ["a time as text", JSON.stringify({ folder: "/b", time: "5" })],
  ])("%s reads as no backup", (_, stored) => {
    if (stored !== null) localStorage.setItem(lastBackupPref, stored);
    expect(readLastBackup()).toBeNull();
  });

  test("a recorded backup reads back", () => {
    recordBackup("/media/b", 1234);
    expect(readLastBackup()).toEqual({ folder: "/media/b", time: 1234 });
  });

  test.each([
    ["an empty vault, never backed up", null, [], null],
    ["files, never backed up", null, [10], "none"],
    ["every file older than the backup", { folder: "/b", time: 100 }, [10, 100], null],
    ["a file added after it", { folder: "/b", time: 100 }, [10, 101], "stale"],
  ] as const)("%s", (_, last, added, due) => {
    expect(backupDue(last, added)).toBe(due);
  });
});
