export function Spinner() {
  return <span className="mv-spinner" aria-hidden="true" />;
}
