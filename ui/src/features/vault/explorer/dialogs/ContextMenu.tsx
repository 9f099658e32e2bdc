import { useEffect, useLayoutEffect, useRef, useState } from "react";

export type MenuEntry = { label: string; keys: string; run(): void } | "separator";

const margin = 8;

export function ContextMenu({ x, y, entries, onClose }: { x: number; y: number; entries: MenuEntry[]; onClose(): void }) {
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ left: x, top: y });

  // Laid out at the pointer first, then pulled back inside the window.
  useLayoutEffect(() => {
    const box = ref.current!.getBoundingClientRect();
    setPos({
      left: Math.max(margin, Math.min(x, window.innerWidth - margin - box.width)),
      top: Math.max(margin, Math.min(y, window.innerHeight - margin - box.height)),
    });
  }, [x, y, entries.length]);

  useEffect(() => {
    const outside = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) onClose();
    };
    window.addEventListener("mousedown", outside, true);
    window.addEventListener("blur", onClose);
    return () => {
      window.removeEventListener("mousedown", outside, true);
      window.removeEventListener("blur", onClose);
    };
  }, [onClose]);

  return (
    <div ref={ref} className="ctx-menu" role="menu" style={pos} onContextMenu={(e) => e.preventDefault()}>
      {entries.map((entry, i) =>
        entry === "separator" ? (
          <div key={i} className="ctx-sep" role="separator" />
        ) : (
          <button
            key={i}
            type="button"
            role="menuitem"
            className="ctx-item"
            onClick={() => {
              onClose();
              entry.run();
            }}
          >
            <span>{entry.label}</span>
            <span className="ctx-keys">{entry.keys}</span>
          </button>
        ),
      )}
    </div>
  );
}
