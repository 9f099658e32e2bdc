import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";
import { installColorScheme } from "./test/media";

// The machines that run the suite are shared and slow at times; a screen that
// appears late is not a fault.
configure({ asyncUtilTimeout: 5000 });

// Tests that need no page (the message tables) run under node.
const page = typeof window !== "undefined";

beforeEach(() => {
  if (!page) return;
  localStorage.clear();
  installColorScheme(false);
  // A Portuguese-speaking system unless a test says otherwise.
  vi.spyOn(navigator, "languages", "get").mockReturnValue(["pt-BR"]);
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  if (!page) return;
  cleanup();
  delete window.marrowvale;
  document.documentElement.removeAttribute("data-theme");
  document.documentElement.removeAttribute("lang");
});
