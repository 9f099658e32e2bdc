// Placeholder root until the screens arrive.
export function AppRoot() {
  return <main className="app">Marrowvale</main>;
}
