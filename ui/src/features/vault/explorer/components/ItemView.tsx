import type { Messages } from "../../../../lib/i18n/messages";
import type { LocaleFormat } from "../format";
import { gridGap, gridPadding, listSpan, rowHeight, type GridGeometry, type Viewport } from "../layout";
import type { FolderId, VisibleItem } from "../model";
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
  viewport: Viewport;
  grid: GridGeometry;
  sort: Sort;
  selected: Set<string>;
  dropOver: FolderId | undefined;
  thumbs: ThumbnailLoader;
  busy: boolean;
  onSort(key: SortKey): void;
}

// Only the rows or tiles in sight are in the page; the list or grid keeps the
// height of all of them so the scroll bar tells the truth.
export function ItemView({ t, fmt, view, items, viewport, grid, sort, selected, dropOver, thumbs, busy, onSort }: ItemViewProps) {
  const common = (item: VisibleItem) => ({
    item,
    selected: selected.has(item.key),
    target: item.kind === "folder" && dropOver === item.folder.id,
    thumb: item.kind === "file" ? thumbs.get(item.file.id) : undefined,
    busy,
    t,
    fmt,
  });
  if (view === "list") {
    const span = listSpan(items.length, viewport);
    return (
      <div role="grid" className="list" aria-rowcount={items.length + 1}>
        <ListHeader t={t} sort={sort} onSort={onSort} />
        <div className="list-body" style={{ height: items.length * rowHeight }}>
          {items.slice(span.first, span.end).map((item, i) => (
            <ListRow key={item.key} {...common(item)} top={(span.first + i) * rowHeight} />
          ))}
        </div>
      </div>
    );
  }
  return (
    <div role="grid" className="grid" style={{ height: grid.totalHeight }}>
      {items.slice(grid.span.first, grid.span.end).map((item, i) => {
        const at = grid.span.first + i;
        return (
          <Tile
            key={item.key}
            {...common(item)}
            top={gridPadding + Math.floor(at / grid.columns) * grid.pitch}
            left={gridPadding + (at % grid.columns) * (grid.tileWidth + gridGap)}
            width={grid.tileWidth}
            height={grid.tileHeight}
          />
        );
      })}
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
