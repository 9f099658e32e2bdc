import { isApplePlatform, keyLabel } from "./keys";

test.each([
  ["Ctrl+,", "Ctrl+,", "⌘,"],
  ["Ctrl+L", "Ctrl+L", "⌘L"],
  ["Ctrl+Shift+N", "Ctrl+Shift+N", "⇧⌘N"],
  ["Ctrl+Enter", "Ctrl+Enter", "⌘↩"],
  ["Alt+↑", "Alt+↑", "⌥↑"],
  ["Ctrl+Backspace", "Ctrl+Backspace", "⌘⌫"],
  ["Delete", "Delete", "⌫"],
  ["Del", "Del", "⌫"],
  ["Esc", "Esc", "esc"],
  ["F1", "F1", "F1"],
])("%s is written %s, on Apple systems %s", (combo, plain, apple) => {
  expect(keyLabel(combo, false)).toBe(plain);
  expect(keyLabel(combo, true)).toBe(apple);
});

test("Apple modifiers come in the order ⌥ ⇧ ⌘ whatever order they were listed in", () => {
  expect(keyLabel("Shift+Ctrl+Alt+K", true)).toBe("⌥⇧⌘K");
});

test.each([
  ["MacIntel", true],
  ["iPhone", true],
  ["iPad", true],
  ["Linux x86_64", false],
  ["Win32", false],
  ["", false],
])("platform %j is Apple: %s", (platform, apple) => {
  expect(isApplePlatform(platform)).toBe(apple);
});
