// Sorting many names in the collator's order, fast. A collator compares two
// names in a few hundred nanoseconds, and 100,000 names need about 1.7 million
// comparisons: close to half a second. Most names are plain ASCII, and for those
// the order of a base-sensitivity numeric collator follows from a key compared
// code unit by code unit: letters without case, each run of digits by its value
// (leading zeros ignored), the other characters in the ranks the collator itself
// gives them. Those names are sorted by key, the rest by the collator, and the
// two runs merged with the collator, so the result is the collator's order.

// Ranks below "0"; digits are a marker, the run's length and its digits; letters
// stay lower-case letters, above both.
const digitMarker = 0x30;
const maxDigits = 40;

type Ranks = Map<string, string> | null;
const ranksByCollator = new WeakMap<Intl.Collator, Ranks>();

// The printable ASCII characters that are neither letters nor digits, in the
// collator's order; null (no fast path) unless each is strictly above the one
// before and below every digit, and letters and digits keep their usual order.
function ranksOf(collator: Intl.Collator): Ranks {
  let ranks = ranksByCollator.get(collator);
  if (ranks !== undefined) return ranks;
  const others: string[] = [];
  for (let c = 0x20; c < 0x7f; c++) {
    const ch = String.fromCharCode(c);
    if (!/[0-9A-Za-z]/.test(ch)) others.push(ch);
  }
  others.sort((a, b) => collator.compare(a, b));
  const ordered = (chain: string[]) => chain.every((ch, i) => i === 0 || collator.compare(chain[i - 1], ch) < 0);
  const fits =
    ordered([...others, "0", "1", "2", "9", "a", "b", "z"]) && collator.compare("a", "A") === 0 && collator.compare("01", "1") === 0 && collator.compare("9", "10") < 0;
  ranks = fits ? new Map(others.map((ch, i) => [ch, String.fromCharCode(1 + i)])) : null;
  ranksByCollator.set(collator, ranks);
  return ranks;
}

// The key of a plain ASCII name, or null when the collator must decide.
export function fastNameKey(name: string, ranks: Map<string, string>): string | null {
  let key = "";
  for (let i = 0; i < name.length; ) {
    const c = name.charCodeAt(i);
    if (c >= 0x30 && c <= 0x39) {
      let end = i;
      while (end < name.length && name.charCodeAt(end) >= 0x30 && name.charCodeAt(end) <= 0x39) end++;
      let start = i;
      while (start < end && name.charCodeAt(start) === 0x30) start++;
      if (end - start > maxDigits) return null;
      key += String.fromCharCode(digitMarker, 0x30 + end - start) + name.slice(start, end);
      i = end;
      continue;
    }
    if (c >= 0x41 && c <= 0x5a) key += String.fromCharCode(c + 0x20);
    else if (c >= 0x61 && c <= 0x7a) key += name[i];
    else {
      const rank = ranks.get(name[i]);
      if (rank === undefined) return null;
      key += rank;
    }
    i++;
  }
  return key;
}

// `items` sorted by name (`dir` -1: reversed); items of equal names keep their
// order, as Array.prototype.sort would keep it.
export function sortByName<T>(items: readonly T[], name: (item: T) => string, collator: Intl.Collator, dir: 1 | -1 = 1): T[] {
  const ranks = ranksOf(collator);
  const keys = items.map((item) => (ranks ? fastNameKey(name(item), ranks) : null));
  const plain: number[] = [];
  const other: number[] = [];
  keys.forEach((key, i) => (key === null ? other : plain).push(i));
  const byCollator = (a: number, b: number) => dir * collator.compare(name(items[a]), name(items[b])) || a - b;
  plain.sort((a, b) => {
    const ka = keys[a]!;
    const kb = keys[b]!;
    return ka === kb ? a - b : ka < kb ? -dir : dir;
  });
  other.sort(byCollator);
  const out: T[] = [];
  let i = 0;
  let j = 0;
  while (i < plain.length && j < other.length) out.push(items[byCollator(plain[i], other[j]) <= 0 ? plain[i++] : other[j++]]);
  while (i < plain.length) out.push(items[plain[i++]]);
  while (j < other.length) out.push(items[other[j++]]);
  return out;
}
