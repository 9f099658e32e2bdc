// Local storage can be missing or refuse access (private modes, quota); a failed
// read counts as nothing stored and a failed write leaves the preference for
// this page load only.
export function readPref(name: string): string | null {
  try {
    return window.localStorage.getItem(name);
  } catch {
    return null;
  }
}

export function writePref(name: string, value: string): void {
  try {
    window.localStorage.setItem(name, value);
  } catch {
    // Kept in memory only.
  }
}

export const langPref = "vq-lang";
export const themePref = "vq-theme";
export const idleMinutesPref = "vq-auto-lock";
export const withSessionPref = "vq-lock-with-session";
