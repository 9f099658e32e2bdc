import { errorKeys, type ErrorKey, type Messages } from "./messages";
import { pt } from "./tables/pt";

// The backend reports failures in Brazilian Portuguese; its texts are the pt-BR
// `errors` table letter for letter, so the text itself names the key.
const keyOfBackendText = new Map<string, ErrorKey>(errorKeys.map((key) => [pt.errors[key], key]));

// Turns the value a command was rejected with into text in the current language.
// An unknown text (for example the host's own text for arguments it cannot decode)
// is shown as it came; a value that is no text at all gets the generic message.
export function errorText(t: Messages, rejection: unknown): string {
  if (typeof rejection !== "string" || rejection === "") return t.genericError;
  const key = keyOfBackendText.get(rejection);
  return key ? t.errors[key] : rejection;
}

// Whether a command answered that it stopped because the user cancelled it.
export function isCancellation(rejection: unknown): boolean {
  return rejection === pt.errors.cancelled;
}

// Whether a command was refused because another window or program has the vault.
export function isOpenElsewhere(rejection: unknown): boolean {
  return rejection === pt.errors.alreadyOpen;
}
