// Dates, sizes and name order in the locale of the current language. Building an
// Intl object is far slower than using one, and a folder may hold thousands of
// rows, so each locale's set is made once.

export interface LocaleFormat {
  formatDate(seconds: number | undefined): string;
  formatListSize(bytes: number): string;
  formatSize(bytes: number): string;
  nameCollator: Intl.Collator;
}

const byLocale = new Map<string, LocaleFormat>();

const sizeUnits = ["KB", "MB", "GB", "TB"];

function build(locale: string): LocaleFormat {
  const date = new Intl.DateTimeFormat(locale, {
    day: "2-digit",
    month: "2-digit",
    year: "numeric",
    hour: "2-digit",
    minute: "2-digit",
  });
  const whole = new Intl.NumberFormat(locale, { maximumFractionDigits: 0 });
  const oneDecimal = new Intl.NumberFormat(locale, { maximumFractionDigits: 1 });
  return {
    formatDate(seconds) {
      if (!seconds) return "—";
      return date.format(new Date(seconds * 1000)).replace(",", "");
    },
    formatListSize(bytes) {
      return `${whole.format(Math.max(1, Math.ceil(bytes / 1024)))} KB`;
    },
    formatSize(bytes) {
      // A plain count: no grouping, so 1000 B never reads as "1.000 B".
      if (bytes < 1024) return `${bytes} B`;
      let value = bytes / 1024;
      let unit = 0;
      while (value >= 1024 && unit < sizeUnits.length - 1) {
        value /= 1024;
        unit++;
      }
      return `${(value < 10 ? oneDecimal : whole).format(value)} ${sizeUnits[unit]}`;
    },
    nameCollator: new Intl.Collator(locale, { numeric: true, sensitivity: "base" }),
  };
}

export function localeFormat(locale: string): LocaleFormat {
  let format = byLocale.get(locale);
  if (!format) {
    format = build(locale);
    byLocale.set(locale, format);
  }
  return format;
}
