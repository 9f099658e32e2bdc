import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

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
    // The shared modules sit below every screen and feature: they never import one.
    files: ["src/{backend,platform,i18n,keys,components,prefs}/**/*.{ts,tsx}"],
    ignores: ["**/*.test.{ts,tsx}"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              group: ["**/explorer/**", "**/dialogs/**", "**/screens/**", "**/settings/**", "**/vault/**", "**/AppRoot"],
              message: "Shared modules must not depend on a screen or feature.",
            },
          ],
        },
      ],
    },
  },
);
