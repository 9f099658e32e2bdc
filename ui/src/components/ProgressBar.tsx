// A thin bar for work under way: `done` of `total`, as the page's notices,
// the hide dialog and the vault check show it. `look` picks the colours of
// what it sits on.
export function ProgressBar({ done, total, label, look = "page" }: { done: number; total: number; label?: string; look?: "page" | "inverse" }) {
  const fraction = total > 0 ? Math.min(1, Math.max(0, done / total)) : 0;
  return (
    <div className={`mv-progress ${look}`} role="progressbar" aria-label={label} aria-valuemin={0} aria-valuemax={total} aria-valuenow={done}>
      <div className="mv-progress-fill" style={{ width: `${fraction * 100}%` }} />
    </div>
  );
}
