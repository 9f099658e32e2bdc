import type { Messages } from "../../../../lib/i18n/messages";
import { FolderIcon } from "../components/icons";
import type { FolderId } from "../model";
import type { TreeRow } from "../folderTree";
import { Modal } from "../../../../components/Modal";

export function MoveDialog({ t, count, rows, target, onChoose, onCancel, onMove }: {
  t: Messages;
  count: number;
  rows: TreeRow[];
  target: FolderId;
  onChoose(id: FolderId): void;
  onCancel(): void;
  onMove(): void;
}) {
  const title = count === 1 ? t.moveTo : t.moveN(count);
  return (
    <Modal look="explorer" width={420} label={title}>
      <h2 className="mv-dialog-title">{title}</h2>
      <div className="move-tree" role="listbox" aria-label={title}>
        {rows.map((row) => (
          <button
            type="button"
            key={row.id ?? ""}
            role="option"
            aria-selected={row.id === target}
            className={`move-row${row.id === target ? " chosen" : ""}`}
            style={{ paddingLeft: 12 + 18 * row.depth }}
            disabled={row.disabled}
            onClick={() => onChoose(row.id)}
          >
            <FolderIcon size={16} />
            <span className="move-row-name">{row.name}</span>
          </button>
        ))}
      </div>
      <div className="mv-dialog-buttons">
        <button type="button" className="mv-btn outline" onClick={onCancel}>
          {t.cancel}
        </button>
        <button type="button" className="mv-btn filled" onClick={onMove} autoFocus>
          {t.move}
        </button>
      </div>
    </Modal>
  );
}
