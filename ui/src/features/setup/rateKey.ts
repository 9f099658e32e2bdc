import type { Messages } from "../../lib/i18n/messages";

export const minKeyLength = 10;

export type Score = 0 | 1 | 2 | 3 | 4;

export interface KeyRating {
  score: Score;
  label: string;
  hint: string;
}

// Keys that only look long: a run of one character, or the start of a keyboard
// row, the alphabet or the word everyone tries first.
const weakPrefixes = ["0123456789", "1234567890", "abcdefgh", "senha", "password", "qwerty"];

// Lengths count characters (code points), as the backend does, so a key of five
// emoji is five characters long, not ten.
export function keyLength(key: string): number {
  return [...key].length;
}

function characterClasses(key: string): number {
  const has = (pattern: RegExp) => (pattern.test(key) ? 1 : 0);
  return has(/[a-z]/) + has(/[A-Z]/) + has(/[0-9]/) + has(/[^a-zA-Z0-9]/);
}

function isOneCharacterRepeated(chars: string[]): boolean {
  return chars.length >= 2 && chars.every((c) => c === chars[0]);
}

export function rateKey(key: string, t: Messages): KeyRating {
  if (key === "") return { score: 0, label: "", hint: "" };
  const chars = [...key];
  const n = chars.length;
  const classes = characterClasses(key);

  let points = [n >= 8, n >= 12, n >= 16, classes >= 3, classes >= 2 && n >= 10].filter(Boolean).length;
  if (n < minKeyLength) points = Math.min(points, 1);
  const lower = key.toLowerCase();
  if (isOneCharacterRepeated(chars) || weakPrefixes.some((p) => lower.startsWith(p))) points = 1;

  const score = Math.min(4, Math.max(1, points)) as Exclude<Score, 0>;
  const hint = {
    1: n < minKeyLength ? t.hintMin(minKeyLength) : t.hintMix,
    2: t.hintMore,
    3: t.hintGood,
    4: t.hintStrong,
  }[score];
  return { score, label: t.strengthLabels[score], hint };
}
