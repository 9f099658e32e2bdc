import { codeSymbols, matchesGroup, pickGroup } from "./code";

const code = "ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2-3456";

describe("the recovery code on the page", () => {
  test.each([
    [1, "ABCD", true],
    [1, "abcd", true],
    [1, " a-b c d ", true],
    [2, "EFGH", true],
    [7, "3456", true],
    [1, "EFGH", false],
    [1, "ABC", false],
    [1, "ABCDE", false],
    [8, "", false],
    [0, "ABCD", false],
  ])("group %i typed as %j matches: %s", (group, typed, matches) => {
    expect(matchesGroup(code, group, typed)).toBe(matches);
  });

  test("ignores spaces, dashes and case as the backend does", () => {
    expect(codeSymbols(" abcd-efgh\tjkmn ")).toBe("ABCDEFGHJKMN");
  });

  test.each([
    [0, 1],
    [0.5, 4],
    [0.999999, 7],
    [1, 7],
  ])("a draw of %f asks for group %i", (draw, group) => {
    expect(pickGroup(code, () => draw)).toBe(group);
  });
});
