// The recovery code as the page handles it: read back with spaces, dashes and
// letter case ignored, as the backend reads it, and split into the groups it
// is shown in.

export const codeGroupSize = 4;

export function codeSymbols(typed: string): string {
  return typed.replace(/[\s-]/g, "").toUpperCase();
}

export function codeGroups(code: string): string[] {
  return code.split("-");
}

// Whether `typed` is group `group` (counted from 1) of `code`.
export function matchesGroup(code: string, group: number, typed: string): boolean {
  const expected = codeGroups(code)[group - 1];
  return expected !== undefined && codeSymbols(typed) === expected;
}

// A group to type back, so that the check is not always the same four
// characters (the first ones are the easiest to have copied in a hurry).
export function pickGroup(code: string, random: () => number = Math.random): number {
  const count = codeGroups(code).length;
  return 1 + Math.min(count - 1, Math.floor(random() * count));
}
