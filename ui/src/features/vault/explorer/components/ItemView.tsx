import { useEffect, useSyncExternalStore, type RefObject } from "react";
import type { Messages } from "../../../../lib/i18n/messages";
import { isImage } from "../fileTypes";
import type { LocaleFormat } from "../format";
import { inBoxOrder, useItemWindow } from "../hooks/useItemWindow";
import { gridGap, gridPadding, rowHeight, type GridGeometry } from "../layout";
import type { FolderId, FolderObj, VisibleItem } from "../model";
import { placeOf } from "../search";
import type { Sort, SortKey } from "../order";
import type { ThumbnailLoader } from "../thumbnails";
import { FolderIcon, PageIcon, PlusIcon } from "./icons";
import { ListHeader, ListRow, Tile } from "./Items";
import type { View } from "./Toolbar";

interface ItemViewProps {
  t: Messages;
  fmt: LocaleFormat;
  view: View;
  items: VisibleItem[];
  // The scrolling item area that holds the view.
  area: RefObject<HTMLDivElement | null>;
  grid: GridGeometry;
  sort: Sort;
  selected: Set<string>;
  dropOver: FolderId | undefined;
  thumbs: ThumbnailLoader;
  // While the items are search hits: the folders, to show where each lies.
  places: Map<string, FolderObj> | null;
  busy: boolean;
  onSort(key: SortKey): void;
}

// Where a search hit lies: its folder's path from Home. Worked out for the rows
// drawn only, never for every hit.
function placeText(t: Messages, places: Map<string, FolderObj> | null, item: VisibleItem): string | undefined {
  return places ? [t.home, ...placeOf(places, item).map((f) => f.name)].join(" / ") : undefined;
}

// Only the rows or tiles in view (plus a margin) are in the page; the list or
// grid keeps the height of all of them so the scroll bar tells the truth.
export function ItemView({ t, fmt, view, items, area, grid, sort, selected, dropOver, thumbs, places, busy, onSort }: ItemViewProps) {
  const { virtualizer, drawn } = useItemWindow(area, view, items.length, grid.columns, grid.pitch);
  const { first, end, size: slots } = drawn;
  const shown = items.slice(first, end);

  // Thumbnails are asked for only for the pictures among the items drawn, once
  // the view rests: a fast scroll flies past pictures it never needs, and an
  // answer arriving at every frame would only add work to the scroll.
  const resting = !virtualizer.isScrolling;
  const pictures = resting ? shown.flatMap((i) => (i.kind === "file" && isImage(i.file.name) ? [i.file.id] : [])).join(",") : "";
  useEffect(() => thumbs.show(pictures ? pictures.split(",") : []), [thumbs, pictures]);
  useSyncExternalStore(thumbs.subscribe, () => thumbs.version);

  // A box is kept by its place modulo the items drawn, not by the item it shows
  // (see useItemWindow): a scroll changes the boxes' text instead of making new
  // boxes, and garbage for the engine to collect, at every frame.
  const slot = (index: number) => index % slots;
  // While the view scrolls, each box also keeps its place among the others in
  // the page. Listed in the items' order, the boxes would rotate at every frame
  // and React would move them, and the engine rebuilds the layout and style of
  // every box it moves: most of what a scroll leaves it to collect, and a peak
  // of about 100 MiB over a scroll of 100,000 rows. At rest they are put back
  // in the items' order, the order the Tab key and assistive technology follow.
  const arrange = <T,>(boxes: T[]) => (resting ? boxes : inBoxOrder(boxes, first, slots));

  const common = (item: VisibleItem) => ({
    item,
    selected: selected.has(item.key),
    target: item.kind === "folder" && dropOver === item.folder.id,
    thumb: item.kind === "file" ? thumbs.get(item.file.id) : undefined,
    place: placeText(t, places, item),
    busy,
    t,
    fmt,
  });
  if (view === "list") {
    return (
      <div role="grid" className="list" aria-rowcount={items.length + 1}>
        <ListHeader t={t} sort={sort} onSort={onSort} />
        <div className="list-body" style={{ height: items.length * rowHeight }}>
          {arrange(shown.map((item, i) => <ListRow key={slot(first + i)} {...common(item)} top={(first + i) * rowHeight} />))}
        </div>
      </div>
    );
  }
  return (
    <div role="grid" className="grid" style={{ height: grid.totalHeight }}>
      {arrange(
        shown.map((item, i) => {
          const at = first + i;
          return (
            <Tile
              key={slot(at)}
              {...common(item)}
              top={gridPadding + Math.floor(at / grid.columns) * grid.pitch}
              left={gridPadding + (at % grid.columns) * (grid.tileWidth + gridGap)}
              width={grid.tileWidth}
              height={grid.tileHeight}
            />
          );
        }),
      )}
    </div>
  );
}

// What an empty folder, or an empty vault, says instead.
export function EmptyState({ t, vaultEmpty, onAddFiles }: { t: Messages; vaultEmpty: boolean; onAddFiles(): void }) {
  return (
    <div className="empty-state">
      <span className="empty-ring">{vaultEmpty ? <PageIcon size={30} /> : <FolderIcon size={30} />}</span>
      <h2 className="empty-title">{vaultEmpty ? t.emptyTitle : t.emptyFolderTitle}</h2>
      <p className="empty-text">{vaultEmpty ? t.emptyText : t.emptyFolderText}</p>
      {vaultEmpty && (
        <button type="button" className="mv-btn filled" onClick={onAddFiles}>
          <PlusIcon />
          {t.addFiles}
        </button>
      )}
    </div>
  );
}
