import { memo } from "react";
import type { Messages } from "../../../../lib/i18n/messages";
import { extensionBadge, isImage, typeLabel } from "../fileTypes";
import type { LocaleFormat } from "../format";
import { FolderIcon, PageIcon } from "./icons";
import { fileTime, type VisibleItem } from "../model";
import type { Sort, SortKey } from "../order";

// Rows and tiles carry their key in `data-key`; the item area handles their clicks in
// one place, so a row re-renders only when its own props change.

// A scroll hands every drawn row a new item at each frame. What looks the same
// for most items (the icons, a badge, the action buttons) is made of constant
// elements or memoised on the few values it shows, so React passes over it
// instead of making its elements and props again for each row and frame: that
// garbage is most of what a scroll gives the engine to collect.
const icons = {
  folder: { 20: <FolderIcon size={20} />, 56: <FolderIcon size={56} /> },
  page: { 20: <PageIcon size={20} />, 52: <PageIcon size={52} /> },
};

const FileGlyph = memo(function FileGlyph({ badge, thumb, size }: { badge: string; thumb: string | null | undefined; size: 20 | 52 }) {
  if (thumb) return <img className="thumb" src={thumb} alt="" draggable={false} />;
  return (
    <span className="page-glyph">
      {icons.page[size]}
      {badge && <span className="ext-badge">{badge}</span>}
    </span>
  );
});

const RowActions = memo(function RowActions({ image, busy, t }: { image: boolean; busy: boolean; t: Messages }) {
  return (
    <>
      <button type="button" className="row-btn" data-action="activate" disabled={busy}>
        {image ? t.view : t.open}
      </button>
      <button type="button" className="row-btn" data-action="restore" disabled={busy}>
        {t.restore}
      </button>
    </>
  );
});

interface ItemProps {
  item: VisibleItem;
  // Where the box sits in the item area (absolute, see layout.ts).
  top: number;
  selected: boolean;
  target: boolean;
  thumb: string | null | undefined;
  // A search hit's folder path.
  place?: string;
  busy: boolean;
  t: Messages;
  fmt: LocaleFormat;
}

const itemClass = (base: string, selected: boolean, target: boolean) =>
  `${base}${selected ? " selected" : ""}${target ? " drop-target" : ""}`;

function Place({ place }: { place?: string }) {
  return place ? (
    <span className="name-place" title={place}>
      {place}
    </span>
  ) : null;
}

export const ListRow = memo(function ListRow({ item, top, selected, target, thumb, place, busy, t, fmt }: ItemProps) {
  const style = { top };
  if (item.kind === "folder") {
    const f = item.folder;
    return (
      <div role="row" aria-selected={selected} className={itemClass("row", selected, target)} style={style} data-key={item.key} data-drop={f.id}>
        <div role="gridcell" className="cell cell-name">
          <span className="icon-box">{icons.folder[20]}</span>
          <span className="name-text" title={f.name}>
            {f.name}
          </span>
          <Place place={place} />
        </div>
        <div role="gridcell" className="cell cell-date">{fmt.formatDate(f.created)}</div>
        <div role="gridcell" className="cell cell-type">{t.folderType}</div>
        <div role="gridcell" className="cell cell-size" />
        <div role="gridcell" className="cell cell-actions" />
      </div>
    );
  }
  const f = item.file;
  return (
    <div role="row" aria-selected={selected} className={itemClass("row", selected, target)} style={style} data-key={item.key}>
      <div role="gridcell" className="cell cell-name">
        <span className="icon-box">
          <FileGlyph badge={extensionBadge(f.name)} thumb={thumb} size={20} />
        </span>
        <span className="name-text" title={f.name}>
          {f.name}
        </span>
        <Place place={place} />
      </div>
      <div role="gridcell" className="cell cell-date">{fmt.formatDate(fileTime(f))}</div>
      <div role="gridcell" className="cell cell-type">{typeLabel(t, f.name)}</div>
      <div role="gridcell" className="cell cell-size">{fmt.formatListSize(f.size)}</div>
      <div role="gridcell" className="cell cell-actions">
        <RowActions image={isImage(f.name)} busy={busy} t={t} />
      </div>
    </div>
  );
});

export const Tile = memo(function Tile({ item, top, left, width, height, selected, target, thumb, place, t, fmt }: ItemProps & { left: number; width: number; height: number }) {
  const folder = item.kind === "folder" ? item.folder : null;
  const name = folder ? folder.name : item.kind === "file" ? item.file.name : "";
  return (
    <div
      role="gridcell"
      aria-selected={selected}
      className={itemClass("tile", selected, target)}
      style={{ top, left, width, height }}
      data-key={item.key}
      data-drop={folder?.id}
    >
      <div className="tile-media">
        {item.kind === "folder" ? icons.folder[56] : <FileGlyph badge={extensionBadge(item.file.name)} thumb={thumb} size={52} />}
      </div>
      <div className="tile-name" title={name}>
        {name}
      </div>
      <div className="tile-meta" title={place}>
        {place ?? (item.kind === "folder" ? t.folder : fmt.formatSize(item.file.size))}
      </div>
    </div>
  );
});

const columns: { key: SortKey; text: (t: Messages) => string }[] = [
  { key: "name", text: (t) => t.colName },
  { key: "date", text: (t) => t.colDate },
  { key: "type", text: (t) => t.colType },
  { key: "size", text: (t) => t.colSize },
];

export function ListHeader({ t, sort, onSort }: { t: Messages; sort: Sort; onSort(key: SortKey): void }) {
  return (
    <div role="row" className="list-header">
      {columns.map((c) => (
        <div role="columnheader" key={c.key} className={`cell cell-${c.key}`} aria-sort={sort.key === c.key ? (sort.dir === 1 ? "ascending" : "descending") : undefined}>
          <button type="button" className="sort-btn" onClick={() => onSort(c.key)}>
            {c.text(t)}
            {sort.key === c.key && <span className="sort-arrow">{sort.dir === 1 ? "↑" : "↓"}</span>}
          </button>
        </div>
      ))}
      <div role="columnheader" className="cell cell-actions" />
    </div>
  );
}
