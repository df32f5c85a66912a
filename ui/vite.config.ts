import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath, URL } from "node:url";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  resolve: { alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) } },
  // One entry chunk by design: the window loads it from its own embedded files.
  build: { outDir: "dist", emptyOutDir: true, assetsDir: "assets", chunkSizeWarningLimit: 1024 },
  // The answer and diagram parsers' workers are modules, like the page's own scripts
  // (the diagram parser loads each diagram kind on demand, as the page does).
  worker: { format: "es" },
  server: { port: 1420, strictPort: true },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/testing/setup.ts"],
    // The suite's only time-outs, and they guard against a hang, not a slow
    // machine: with every core busy many times over, a first import of a page
    // or the lint's first read of the module graph takes minutes. A wait for an
    // element gives up before its test does, so its message is the one shown.
    testTimeout: 600_000,
    hookTimeout: 600_000,
    provide: { asyncUtilTimeout: 300_000 },
  },
});
