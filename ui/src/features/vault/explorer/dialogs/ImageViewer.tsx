import { useEffect, useLayoutEffect, useState } from "react";
import { errorText } from "../../../../lib/i18n/errorText";
import type { Messages } from "../../../../lib/i18n/messages";
import { ChevronLeft, ChevronRight, CloseIcon } from "../components/icons";
import type { FileView } from "../model";
import { Spinner } from "../../../../components/Spinner";
import { useFocusTrap } from "../../../../components/useFocusTrap";

type Stage = { id: string; image: string } | { id: string; text: string } | { id: string; loading: true };

// Index of the image `step` places away, wrapping at both ends; -1 when stepping
// makes no sense (fewer than two images, or the shown one is not among them).
export function stepIndex(images: readonly FileView[], id: string, step: 1 | -1): number {
  const at = images.findIndex((f) => f.id === id);
  if (images.length < 2 || at < 0) return -1;
  return (at + step + images.length) % images.length;
}

export function ImageViewer({ t, images, id, sizeText, preview, onShow, onClose, onOpenDefault, onRestore }: {
  t: Messages;
  images: FileView[];
  id: string;
  sizeText(bytes: number): string;
  preview(id: string): Promise<unknown>;
  onShow(id: string): void;
  onClose(): void;
  onOpenDefault(file: FileView): void;
  onRestore(file: FileView): void;
}) {
  const [stage, setStage] = useState<Stage>({ id, loading: true });
  const trap = useFocusTrap<HTMLDivElement>();
  const file = images.find((f) => f.id === id);
  const position = images.findIndex((f) => f.id === id);

  useEffect(() => {
    let current = true;
    setStage({ id, loading: true });
    preview(id).then(
      (answer) => {
        if (!current) return;
        setStage(typeof answer === "string" && answer !== "" ? { id, image: answer } : { id, text: t.cantShow });
      },
      (rejection) => current && setStage({ id, text: errorText(t, rejection) }),
    );
    return () => {
      current = false;
    };
    // A failure text is fixed in the language it arrived in; changing language asks nothing again.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `t` left out on purpose, as said above
  }, [id, preview]);

  useLayoutEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        onClose();
      } else if (e.key === "ArrowLeft" || e.key === "ArrowRight") {
        e.preventDefault();
        const next = stepIndex(images, id, e.key === "ArrowLeft" ? -1 : 1);
        if (next >= 0) onShow(images[next].id);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [images, id, onClose, onShow]);

  const step = (s: 1 | -1) => {
    const next = stepIndex(images, id, s);
    if (next >= 0) onShow(images[next].id);
  };
  const several = images.length >= 2;
  const stop = (e: React.MouseEvent) => e.stopPropagation();

  return (
    <div ref={trap.ref} className="viewer" role="dialog" aria-modal="true" aria-label={file?.name} tabIndex={-1} onKeyDown={trap.onKeyDown} onClick={onClose}>
      <div className="viewer-bar" onClick={stop}>
        <span className="viewer-name" title={file?.name}>
          {file?.name}
        </span>
        {file && (
          <span className="viewer-meta">
            {sizeText(file.size)} · {t.progress(position + 1, images.length)}
          </span>
        )}
        <span className="viewer-actions">
          <button type="button" className="viewer-btn" disabled={!file} onClick={() => file && onOpenDefault(file)}>
            {t.openDefault}
          </button>
          <button type="button" className="viewer-btn" disabled={!file} onClick={() => file && onRestore(file)}>
            {t.restore}
          </button>
          <button type="button" className="viewer-close" title={`${t.close} (Esc)`} aria-label={t.close} onClick={onClose}>
            <CloseIcon />
          </button>
        </span>
      </div>
      <div className="viewer-stage">
        {several && (
          <button type="button" className="viewer-nav prev" title={`${t.prev} (←)`} aria-label={t.prev} onClick={(e) => (stop(e), step(-1))}>
            <ChevronLeft size={22} />
          </button>
        )}
        {"loading" in stage || stage.id !== id ? (
          <Spinner />
        ) : "image" in stage ? (
          <img className="viewer-image" src={stage.image} alt={file?.name ?? ""} draggable={false} onClick={stop} />
        ) : (
          <p className="viewer-text" onClick={stop}>
            {stage.text}
          </p>
        )}
        {several && (
          <button type="button" className="viewer-nav next" title={`${t.next} (→)`} aria-label={t.next} onClick={(e) => (stop(e), step(1))}>
            <ChevronRight size={22} />
          </button>
        )}
      </div>
    </div>
  );
}
