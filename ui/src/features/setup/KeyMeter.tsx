import { usePrefs } from "../../lib/prefs/Prefs";
import { rateKey } from "./rateKey";

// The strength of a key being chosen, as bars, a label and a hint; nothing for an empty key.
export function KeyMeter({ value }: { value: string }) {
  const { t } = usePrefs();
  const rating = rateKey(value, t);
  return (
    <div className="meter" aria-live="polite">
      {rating.score > 0 && (
        <>
          <div className="meter-bars" aria-hidden="true">
            {[1, 2, 3, 4].map((bar) => (
              <span key={bar} className={bar <= rating.score ? "meter-bar filled" : "meter-bar"} />
            ))}
          </div>
          <div className="meter-text">
            <span className="meter-label">{rating.label}</span>
            <span className="meter-hint">{rating.hint}</span>
          </div>
        </>
      )}
    </div>
  );
}
