// @vitest-environment node
import { sortByName } from "./nameOrder";

// A small deterministic generator, so a failure names the same case every run.
function names(count: number, seed: number): string[] {
  let state = seed;
  const next = (n: number) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state % n;
  };
  const pieces = ["a", "B", "z", "Z", "0", "007", "1", "9", "10", "99", " ", "_", "-", ".", "(", "~", "$", "é", "É", "ñ", "Ñ", "ß", "ø", "ç", "Ã", "ü", "Å", "Ő", "ı", "İ", "e\u0301", "n", "ä", "Ö", "²", "ª", "\u212a", "IMG_", "Foto ", "x"];
  return Array.from({ length: count }, () => Array.from({ length: 1 + next(5) }, () => pieces[next(pieces.length)]).join(""));
}

describe("sorting by name", () => {
  // Swedish besides the page's languages: its "å", "ä" and "ö" are letters after "z".
  test.each(["en", "pt-BR", "de", "es", "fr", "it", "sv"])("gives the collator's own order, ties kept in place (%s)", (locale) => {
    const collator = new Intl.Collator(locale, { numeric: true, sensitivity: "base" });
    const all = names(3000, locale.length * 7919);
    const items = all.map((name, i) => ({ name, i }));
    for (const dir of [1, -1] as const) {
      const expected = [...items].sort((a, b) => dir * collator.compare(a.name, b.name));
      expect(sortByName(items, (x) => x.name, collator, dir).map((x) => x.i)).toEqual(expected.map((x) => x.i));
    }
  });

  test.each([
    ["numbers by value", ["file10", "file9", "file010", "file1"], ["file1", "file9", "file10", "file010"]],
    ["case aside, earlier first on a tie", ["b", "A", "a", "B"], ["A", "a", "b", "B"]],
    ["space and punctuation before digits before letters", ["a1", "a_", "a b", "aa"], ["a b", "a_", "a1", "aa"]],
    ["accented names among plain ones", ["Ferias 2", "Férias 1", "ferias 3"], ["Férias 1", "Ferias 2", "ferias 3"]],
    ["a name too long for a key among short ones", ["b", "a".repeat(5000), "a"], ["a", "a".repeat(5000), "b"]],
    ["a number too long for a key", ["x" + "9".repeat(50), "x" + "1".repeat(50), "x2"], ["x2", "x" + "1".repeat(50), "x" + "9".repeat(50)]],
  ])("%s", (_, input, expected) => {
    const collator = new Intl.Collator("en", { numeric: true, sensitivity: "base" });
    expect(sortByName(input, (x) => x, collator)).toEqual(expected);
  });

  test("a collator that orders ASCII its own way is followed", () => {
    // Case-sensitive: the key's case folding would be wrong, so every name goes to the collator.
    const collator = new Intl.Collator("en", { numeric: true, caseFirst: "upper", sensitivity: "case" });
    const input = ["b", "a", "B", "A"];
    expect(sortByName(input, (x) => x, collator)).toEqual([...input].sort((a, b) => collator.compare(a, b)));
  });
});
