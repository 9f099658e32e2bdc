import { useState } from "react";
import { ErrorLine } from "../../components/ErrorLine";
import { Icon } from "../../components/Icon";
import { ProgressBar } from "../../components/ProgressBar";
import { useFormCommand } from "../../components/useFormCommand";
import { backend, type HealthReport, type VaultProblem } from "../../lib/backend/backend";
import { host } from "../../lib/host";
import { localeOf } from "../../lib/i18n/languages";
import type { Messages } from "../../lib/i18n/messages";
import { usePrefs } from "../../lib/prefs/Prefs";

type Check =
  | { stage: "idle" }
  | { stage: "checking"; done: number; total: number }
  | { stage: "done"; report: HealthReport };

export function CheckVaultSection() {
  const { t, lang } = usePrefs();
  const { error, run, alive } = useFormCommand();
  const [check, setCheck] = useState<Check>({ stage: "idle" });

  async function runCheck() {
    setCheck({ stage: "checking", done: 0, total: 0 });
    const progress = (done: number, total: number) => {
      if (alive.current) setCheck({ stage: "checking", done, total });
    };
    await run(() => backend.checkVault(progress), {
      then: (report) => setCheck({ stage: "done", report }),
      failed: () => setCheck({ stage: "idle" }),
    });
  }

  // A mended problem leaves the list; the count of files checked stays as found.
  function mended(problem: VaultProblem) {
    setCheck((now) =>
      now.stage === "done"
        ? { stage: "done", report: { ...now.report, problems: now.report.problems.filter((p) => p !== problem) } }
        : now,
    );
  }

  const numbers = new Intl.NumberFormat(localeOf(lang), { maximumFractionDigits: 0 });
  return (
    <section className="settings-section">
      <h3>
        <Icon name="check" size={16} />
        {t.checkVault}
      </h3>
      <p className="setting-note">{t.checkLead}</p>
      {check.stage === "checking" ? (
        <div className="care-progress">
          <ProgressBar done={check.done} total={check.total} label={t.checking} />
          <span>{t.checking}</span>
          <button type="button" className="link-btn" onClick={() => void backend.cancel().catch(() => {})}>
            {t.cancel}
          </button>
        </div>
      ) : (
        <button type="button" className="primary-btn" onClick={() => void runCheck()}>
          {t.checkVault}
        </button>
      )}
      <ErrorLine text={error} />
      {check.stage === "done" && (
        <>
          <p className="care-summary" role="status">
            {t.checkSummary(check.report.checked, numbers.format(check.report.checked), check.report.problems.length)}
          </p>
          <ul className="care-problems">
            {check.report.problems.map((problem) => (
              <ProblemRow key={`${problem.kind} ${problem.file}`} problem={problem} onMended={() => mended(problem)} />
            ))}
          </ul>
        </>
      )}
    </section>
  );
}

function describe(t: Messages, problem: VaultProblem): string {
  switch (problem.kind) {
    case "damaged":
      return `${t.probDamaged} ${t.damagedNote}`;
    case "missing":
      return t.probMissing;
    case "size":
      return t.probSize;
    case "thumb":
      return t.probThumb;
    case "orphan":
      return t.probOrphan;
    case "partial":
      return t.probPartial;
    case "files_missing":
      return t.probFilesMissing;
  }
}

// The repair a problem offers, with its button's text; a damaged blob is only
// ever offered for restoring, which fails at the damaged part.
function repairOf(t: Messages, problem: VaultProblem): { label: string; run(): Promise<unknown> } | null {
  switch (problem.kind) {
    case "orphan":
    case "partial":
      return { label: t.removeFile, run: () => backend.removeStrayFile(problem.file) };
    case "thumb":
      return { label: t.removeThumb, run: () => backend.removeThumbnail(problem.id ?? "") };
    case "missing":
      return { label: t.forgetEntry, run: () => backend.forgetEntry(problem.id ?? "") };
    default:
      return null;
  }
}

function ProblemRow({ problem, onMended }: { problem: VaultProblem; onMended(): void }) {
  const { t } = usePrefs();
  const { busy, error, run } = useFormCommand();
  const [confirming, setConfirming] = useState(false);
  const repair = repairOf(t, problem);

  // Every repair, and a restore, mends the problem once it succeeds.
  const act = (work: () => Promise<unknown>) =>
    run(work, {
      then: () => {
        onMended();
        setConfirming(false);
      },
      failed: () => setConfirming(false),
    });

  async function restore() {
    const dest = await host().saveFile(t.restoreTitle, problem.name ?? problem.display ?? problem.file);
    if (dest) await act(() => backend.restore(problem.id ?? "", dest));
  }

  return (
    <li className="care-problem">
      <span className="care-problem-name">{problem.name ?? problem.display ?? problem.file}</span>
      <span className="setting-note">{describe(t, problem)}</span>
      <span className="care-actions">
        {problem.kind === "damaged" && (
          <button type="button" className="link-btn" disabled={busy} onClick={() => void restore()}>
            {t.restoreDots}
          </button>
        )}
        {repair && !confirming && (
          <button type="button" className="link-btn" disabled={busy} onClick={() => setConfirming(true)}>
            {repair.label}
          </button>
        )}
        {repair && confirming && (
          <>
            <button type="button" className="link-btn" disabled={busy} onClick={() => void act(repair.run)}>
              {t.confirmRemove}
            </button>
            <button type="button" className="link-btn" disabled={busy} onClick={() => setConfirming(false)}>
              {t.cancel}
            </button>
          </>
        )}
      </span>
      <ErrorLine text={error} />
    </li>
  );
}
