import { useSyncExternalStore } from "react";
import type { View } from "../components/Toolbar";
import type { FolderId } from "../model";
import { initialSort, type Sort } from "../order";
import { noOverlay, type Overlay } from "../overlay";

// What the explorer's parts decide together: where the user is, what is selected,
// how the items are shown, what is open over them and which file is under way.
export interface ExplorerState {
  current: FolderId;
  view: View;
  sort: Sort;
  selection: string[];
  overlay: Overlay;
  // The file being opened or restored: only one at a time.
  busyFile: string | null;
}

type Change<T> = T | ((now: T) => T);
const apply = <T>(change: Change<T>, now: T): T => (typeof change === "function" ? (change as (now: T) => T)(now) : change);

// The state lives outside React so that a step ending between two renders (a
// batch inspected while its dialog is still being drawn, a second click on a
// busy dialog) reads what was decided rather than what was last drawn. A change
// that leaves every value as it was draws nothing.
export class ExplorerStore {
  private state: ExplorerState;
  private readonly listeners = new Set<() => void>();

  constructor(view: View) {
    this.state = { current: null, view, sort: initialSort, selection: [], overlay: noOverlay, busyFile: null };
  }

  readonly get = (): ExplorerState => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly update = (change: Partial<ExplorerState> | ((now: ExplorerState) => Partial<ExplorerState>)): void => {
    const patch = typeof change === "function" ? change(this.state) : change;
    const keys = Object.keys(patch) as (keyof ExplorerState)[];
    if (keys.every((key) => Object.is(patch[key], this.state[key]))) return;
    this.state = { ...this.state, ...patch };
    for (const listener of this.listeners) listener();
  };

  readonly setOverlay = (change: Change<Overlay>): void => this.update((s) => ({ overlay: apply(change, s.overlay) }));
  readonly setSelection = (change: Change<string[]>): void => this.update((s) => ({ selection: apply(change, s.selection) }));
}

export function useExplorerState(store: ExplorerStore): ExplorerState {
  return useSyncExternalStore(store.subscribe, store.get);
}
