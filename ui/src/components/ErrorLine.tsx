// Keeps its height while empty so the form does not jump when a message appears.
export function ErrorLine({ text }: { text: string }) {
  return (
    <p className={text ? "error-line shown" : "error-line"} role="alert">
      {text}
    </p>
  );
}
