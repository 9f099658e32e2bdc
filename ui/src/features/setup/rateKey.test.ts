import { tables } from "../../lib/i18n/languages";
import { rateKey } from "./rateKey";

const { en, de } = tables;

describe("rateKey", () => {
  test.each<[string, string, number, string]>([
    ["empty key: no meter", "", 0, ""],
    ["short and weak", "abc", 1, en.hintMin(10)],
    ["9 characters of every class stay capped", "Ab1!Ab1!x", 1, en.hintMin(10)],
    ["10 lower-case letters", "kxmwqzrtbv", 1, en.hintMix],
    ["10 characters, two classes", "kxmwqzrtbV", 2, en.hintMore],
    ["10 characters, three classes", "Kxmwqz7tbv", 3, en.hintGood],
    ["12 lower-case letters", "kxmwqzrtbvnp", 2, en.hintMore],
    ["12 characters mixing upper, lower and digits", "Kxmwqz7tbvnp", 4, en.hintStrong],
    ["16 lower-case letters", "kxmwqzrtbvnplsdf", 3, en.hintGood],
    ["one character repeated, long", "a".repeat(40), 1, en.hintMix],
    ["one character repeated, short", "zz", 1, en.hintMin(10)],
    ["one symbol repeated", "!".repeat(16), 1, en.hintMix],
    ["two characters alternating are not a repeat", "abababababab", 2, en.hintMore],
    ["digits from 0", "0123456789Xy!", 1, en.hintMix],
    ["digits from 1", "1234567890", 1, en.hintMix],
    ["alphabet", "abcdefghQ7!long", 1, en.hintMix],
    ["senha", "senhaForte#2024", 1, en.hintMix],
    ["password, any case", "PassWord-Very-Long-42", 1, en.hintMix],
    ["qwerty", "qwertyUIOP1234!", 1, en.hintMix],
    ["a listed word later in the key does not count", "Xy7!password", 4, en.hintStrong],
    // Five emoji are ten UTF-16 units but five characters.
    ["emoji count as one character each", "🐢🌵🎈🧭🪁", 1, en.hintMin(10)],
  ])("%s", (_, key, score, hint) => {
    const rating = rateKey(key, en);
    expect(rating.score).toBe(score);
    expect(rating.label).toBe(en.strengthLabels[score]);
    expect(rating.hint).toBe(hint);
  });

  test("label and hint come from the language given", () => {
    expect(rateKey("kxmwqzrtbvnp", de)).toEqual({ score: 2, label: "Mittel", hint: de.hintMore });
    expect(rateKey("abc", de).hint).toBe("Verwende mindestens 10 Zeichen.");
  });
});
