import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";
import path from "node:path";
import { fileURLToPath } from "node:url";

const srcDir = path.join(path.dirname(fileURLToPath(import.meta.url)), "src");

// Where a module sits: the shared layer (lib/, components/) below every feature,
// one feature (features/<name>/), or the top (the root, the test helpers).
function placeOf(file) {
  const rel = path.relative(srcDir, file).split(path.sep);
  if (rel[0] === "lib" || rel[0] === "components") return { shared: true };
  if (rel[0] === "features" && rel.length > 2) return { feature: rel[1] };
  return {};
}

// The shared layer never depends on a feature, and one feature reaches another
// only through that feature's index (features/settings/index.ts is what the
// setup, unlock and vault screens use of the preferences). Imports are resolved
// against the importing file, so the rule holds however the path is spelled.
const boundaries = {
  meta: { type: "problem", schema: [] },
  create(context) {
    const from = placeOf(context.filename);
    if (!from.shared && !from.feature) return {};
    const check = (node) => {
      const source = node.source?.value;
      if (typeof source !== "string" || !source.startsWith(".")) return;
      const target = path.relative(srcDir, path.resolve(path.dirname(context.filename), source)).split(path.sep);
      if (target[0] === "AppRoot" || target[0] === "main") {
        context.report({ node: node.source, message: "Features and shared modules must not import the app root." });
      } else if (target[0] !== "features") {
        return;
      } else if (from.shared) {
        context.report({ node: node.source, message: "Shared modules (lib/, components/) must not depend on a feature." });
      } else if (target[1] !== from.feature && !(target.length === 2 || (target.length === 3 && target[2] === "index"))) {
        context.report({ node: node.source, message: `Feature "${from.feature}" may use feature "${target[1]}" only through its index.` });
      }
    };
    return { ImportDeclaration: check, ExportNamedDeclaration: check, ExportAllDeclaration: check, ImportExpression: check };
  },
};

export default tseslint.config(
  { ignores: ["dist/", "node_modules/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
    },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { layers: { rules: { boundaries } } },
    rules: { "layers/boundaries": "error" },
  },
);
