import { createContext, useContext } from "react";
import type { Messages } from "../../../../lib/i18n/messages";
import type { LocaleFormat } from "../format";
import type { FolderObj, Listing } from "../model";
import { isModal } from "../overlay";
import type { ExplorerBackend, ExplorerHost, Toaster } from "../ports";
import type { ThumbnailLoader } from "../thumbnails";
import { useExplorerState, type ExplorerStore } from "./explorerStore";

// What every part of the explorer works with: the texts, the outside world, the
// vault's listing and the explorer's own state.
export interface ExplorerParts {
  t: Messages;
  fmt: LocaleFormat;
  apple: boolean;
  backend: ExplorerBackend;
  host: ExplorerHost;
  toast: Toaster;
  listing: Listing;
  folders: Map<string, FolderObj>;
  refresh(): Promise<void>;
  thumbs: ThumbnailLoader;
  store: ExplorerStore;
  // The shell has something open over the screen (the preferences).
  shellModal: boolean;
}

export const ExplorerContext = createContext<ExplorerParts | null>(null);

export function useExplorer(): ExplorerParts {
  const explorer = useContext(ExplorerContext);
  if (!explorer) throw new Error("useExplorer outside the explorer");
  return explorer;
}

// Something is open over the items, as last drawn: the keys and new batches of
// files are its own.
export function useExplorerModal(): boolean {
  const { store, shellModal } = useExplorer();
  const { overlay } = useExplorerState(store);
  return shellModal || isModal(overlay);
}
