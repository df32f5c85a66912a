// The window the interface benches measure: a fresh profile in dir, the
// embedded account service, and (given a gateway address) the assistant's
// gateway, at 1200x800.
import path from "node:path";
import { freePort, startApp } from "../../tests/e2e/lib/harness.mjs";
import { localCloudEnv } from "../../tests/e2e/lib/session.mjs";

export async function startBenchApp(dir, gatewayUrl) {
  const gateway = gatewayUrl
    ? { ZELT_AI_GATEWAY_URL: gatewayUrl, ZELT_AI_GATEWAY_KEY: "bench", ZELT_AI_GATEWAY_REFERER: "https://zelt.example" }
    : {};
  const app = await startApp({ dataDir: path.join(dir, "profile"), env: localCloudEnv(await freePort(), gateway) });
  // Without a window manager the window may keep its own size; the runs compare alike either way.
  await app.driver
    .manage()
    .window()
    .setRect({ width: 1200, height: 800 })
    .catch(() => {});
  return app;
}
