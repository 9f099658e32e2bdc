// Sorting many names in the collator's order, fast. A collator compares two
// names in a few hundred nanoseconds, and 100,000 names need about 1.7 million
// comparisons: close to half a second. Most names are made of ASCII and of
// accented Latin letters, and for those the order of a base-sensitivity numeric
// collator follows from a key compared code unit by code unit: letters without
// case or accent, each run of digits by its value (leading zeros ignored), the
// other characters in the ranks the collator itself gives them. Those names are
// sorted by key, the rest by the collator, and the two runs merged with the
// collator, so the result is the collator's order.

// Ranks below "0"; digits are a marker, the run's length and its digits; letters
// stay lower-case letters, above both.
const digitMarker = 0x30;
const maxDigits = 40;
// Characters past the table are left to the collator: the Latin letters with
// accents end there.
const tableEnd = 0x250;
// A longer name (no file system makes one, a damaged index might) is left to the
// collator rather than spread into a call's arguments.
const maxKeyedLength = 1024;

// The code each character stands for in a key (0: the collator must decide), or
// null when the collator orders ASCII its own way and no name has a key.
type KeyCodes = Uint8Array | null;
const codesByCollator = new WeakMap<Intl.Collator, KeyCodes>();

function keyCodesOf(collator: Intl.Collator): KeyCodes {
  let codes = codesByCollator.get(collator);
  if (codes !== undefined) return codes;
  codes = buildKeyCodes(collator);
  codesByCollator.set(collator, codes);
  return codes;
}

// The printable ASCII characters that are neither letters nor digits take
// ranks in the collator's order; a key is only sound if each is strictly above
// the one before and below every digit, and letters and digits keep their usual
// order. A letter with accents stands for its plain letter when the collator
// finds the two equal, which it does not everywhere (the Spanish "ñ" is a letter
// of its own).
function buildKeyCodes(collator: Intl.Collator): KeyCodes {
  const others: string[] = [];
  for (let c = 0x20; c < 0x7f; c++) {
    const ch = String.fromCharCode(c);
    if (!/[0-9A-Za-z]/.test(ch)) others.push(ch);
  }
  others.sort((a, b) => collator.compare(a, b));
  const ordered = (chain: string[]) => chain.every((ch, i) => i === 0 || collator.compare(chain[i - 1], ch) < 0);
  const fits =
    ordered([...others, "0", "1", "2", "9", "a", "b", "z"]) && collator.compare("a", "A") === 0 && collator.compare("01", "1") === 0 && collator.compare("9", "10") < 0;
  if (!fits) return null;
  const codes = new Uint8Array(tableEnd);
  others.forEach((ch, i) => (codes[ch.charCodeAt(0)] = 1 + i));
  for (let c = 0x61; c <= 0x7a; c++) codes[c] = codes[c - 0x20] = c;
  for (let c = 0x80; c < tableEnd; c++) {
    const ch = String.fromCharCode(c);
    const plain = ch.normalize("NFD").replace(/\p{M}+/gu, "").toLowerCase();
    if (/^[a-z]$/.test(plain) && collator.compare(ch, plain) === 0) codes[c] = plain.charCodeAt(0);
  }
  return codes;
}

// Reused by every key: a key is built in it and made a string in one step.
const keyUnits: number[] = [];

// The key of a name, or null when the collator must decide.
function nameKey(name: string, codes: Uint8Array): string | null {
  if (name.length > maxKeyedLength) return null;
  let n = 0;
  for (let i = 0; i < name.length; ) {
    const c = name.charCodeAt(i);
    if (c >= 0x30 && c <= 0x39) {
      let end = i + 1;
      while (end < name.length && isDigit(name.charCodeAt(end))) end++;
      let start = i;
      while (start < end && name.charCodeAt(start) === 0x30) start++;
      if (end - start > maxDigits) return null;
      keyUnits[n++] = digitMarker;
      keyUnits[n++] = 0x30 + end - start;
      for (let j = start; j < end; j++) keyUnits[n++] = name.charCodeAt(j);
      i = end;
      continue;
    }
    const code = c < tableEnd ? codes[c] : 0;
    if (code === 0) return null;
    keyUnits[n++] = code;
    i++;
  }
  keyUnits.length = n;
  return String.fromCharCode.apply(null, keyUnits);
}

const isDigit = (c: number) => c >= 0x30 && c <= 0x39;

// `items` sorted by name (`dir` -1: reversed); items of equal names keep their
// order, as Array.prototype.sort would keep it.
export function sortByName<T>(items: readonly T[], name: (item: T) => string, collator: Intl.Collator, dir: 1 | -1 = 1): T[] {
  const codes = keyCodesOf(collator);
  const keys = items.map((item) => (codes ? nameKey(name(item), codes) : null));
  const keyed: number[] = [];
  const other: number[] = [];
  keys.forEach((key, i) => (key === null ? other : keyed).push(i));
  const byCollator = (a: number, b: number) => dir * collator.compare(name(items[a]), name(items[b])) || a - b;
  keyed.sort((a, b) => {
    const ka = keys[a]!;
    const kb = keys[b]!;
    return ka === kb ? a - b : ka < kb ? -dir : dir;
  });
  other.sort(byCollator);
  const out: T[] = [];
  let i = 0;
  let j = 0;
  while (i < keyed.length && j < other.length) out.push(items[byCollator(keyed[i], other[j]) <= 0 ? keyed[i++] : other[j++]]);
  while (i < keyed.length) out.push(items[keyed[i++]]);
  while (j < other.length) out.push(items[other[j++]]);
  return out;
}
