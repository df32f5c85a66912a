// The settings the shell injects at document start. Nothing here is a constant of
// the code: every address and key comes from the installation's settings.

export interface HostedWebConfig {
  apiKey: string;
  authDomain: string;
  projectId: string;
  storageBucket: string;
  messagingSenderId: string;
  appId: string;
  measurementId: string;
}

export interface ZeltConfig {
  aiGateway: { url: string; key: string; referer: string };
  hosted: {
    mode: "local" | "remote";
    web: HostedWebConfig;
    restHost: string;
    /** "http://127.0.0.1:PORT"; present in local mode only */
    emulatorHost?: string;
    /** the folder the embedded service writes reset mail to; local mode only */
    outbox?: string;
  };
  provider: { name: string; supportEmail: string };
}

declare global {
  interface Window {
    __ZELT_CONFIG__?: Partial<ZeltConfig>;
  }
}

const EMPTY_WEB: HostedWebConfig = {
  apiKey: "",
  authDomain: "",
  projectId: "",
  storageBucket: "",
  messagingSenderId: "",
  appId: "",
  measurementId: "",
};

/** Read on every call, so tests (and a late injection) see the current object. */
export function getConfig(): ZeltConfig {
  const raw = (typeof window !== "undefined" ? window.__ZELT_CONFIG__ : undefined) ?? {};
  const hosted: Partial<ZeltConfig["hosted"]> = raw.hosted ?? {};
  return {
    aiGateway: { url: "", key: "", referer: "", ...raw.aiGateway },
    hosted: {
      mode: hosted.mode === "remote" ? "remote" : "local",
      web: { ...EMPTY_WEB, ...hosted.web },
      restHost: hosted.restHost ?? "",
      emulatorHost: hosted.emulatorHost || undefined,
      outbox: hosted.outbox || undefined,
    },
    provider: { name: "", supportEmail: "", ...raw.provider },
  };
}

/** True when the shell handed us enough to reach a hosted project. */
export function isHostedConfigured(config: ZeltConfig = getConfig()): boolean {
  return config.hosted.web.apiKey !== "" && config.hosted.web.projectId !== "";
}
