// Locking by itself is done by the window; the choices live here, with the
// page's other preferences, and the window is told of them.
export const idleChoices = [0, 1, 5, 15, 60] as const;
export type IdleMinutes = (typeof idleChoices)[number];
export const defaultIdleMinutes: IdleMinutes = 5;

export function pickIdleMinutes(stored: string | null): IdleMinutes {
  const minutes = Number(stored);
  return stored !== null && (idleChoices as readonly number[]).includes(minutes) ? (minutes as IdleMinutes) : defaultIdleMinutes;
}

// On unless the user turned it off.
export function pickWithSession(stored: string | null): boolean {
  return stored !== "off";
}

// "unknown" until the window has answered.
export type SessionLockSupport = "unknown" | "available" | "unavailable";

export async function tellWindow(minutes: IdleMinutes, withSession: boolean): Promise<SessionLockSupport> {
  const api = window.marrowvale;
  if (!api?.autoLock) return "unavailable";
  try {
    const answer = await api.autoLock(minutes, withSession);
    return answer?.session === "available" ? "available" : "unavailable";
  } catch {
    return "unavailable";
  }
}
