import { useEffect, useState } from "react";
import { backend, type Listing } from "../backend/backend";
import { useAlive } from "../components/useAlive";
import type { ShowToast } from "../components/Toast";
import { usePrefs } from "../prefs/Prefs";

export interface ExplorerProps {
  // The first listing failed: the vault is not usable, go back to the unlock screen.
  onListingFailed(): void;
  showToast: ShowToast;
}

// Stands where the file explorer goes. It already asks for the first listing,
// because a failed first listing is what sends the user back to unlocking.
export function ExplorerPlaceholder({ onListingFailed }: ExplorerProps) {
  const { t } = usePrefs();
  const alive = useAlive();
  const [listing, setListing] = useState<Listing | null>(null);

  useEffect(() => {
    backend.list().then(
      (answer) => alive.current && setListing(answer),
      () => alive.current && onListingFailed(),
    );
  }, [alive, onListingFailed]);

  if (!listing) return <div className="explorer" />;
  const count = listing.files.length + listing.folders.length;
  return (
    <div className="explorer explorer-placeholder">
      {count === 0 ? (
        <div className="empty-state">
          <h2>{t.emptyTitle}</h2>
          <p>{t.emptyText}</p>
        </div>
      ) : (
        <div className="empty-state">
          <p>{t.items(count)}</p>
        </div>
      )}
    </div>
  );
}
