import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The built page is embedded in the executable and served from the app's own
// URI scheme: one script, one style sheet and the seven Inter subsets, with
// content-hashed names and no inline script (the page runs under a strict CSP).
export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        entryFileNames: "assets/index-[hash].js",
        chunkFileNames: "assets/index-[hash].js",
        assetFileNames: (asset) =>
          asset.names?.[0]?.endsWith(".css") ? "assets/index-[hash][extname]" : "assets/[name]-[hash][extname]",
      },
    },
  },
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./src/test-setup.ts"],
    // Screen tests type and click like a user; on a busy shared machine that can
    // take longer than the default allows.
    testTimeout: 20000,
  },
});
