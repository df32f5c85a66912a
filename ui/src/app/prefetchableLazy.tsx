import { lazy, useState, type ComponentType } from "react";

/**
 * A lazily loaded component whose code can be fetched ahead. Mounted once its
 * code is in, it renders at once instead of suspending: a suspended first
 * render would show the loading state and hold the page back until React's
 * fallback throttle let it through. A failed fetch is left to the lazy load,
 * which reports it to its boundary.
 */
export function prefetchableLazy<P extends object>(load: () => Promise<{ default: ComponentType<P> }>) {
  let loaded: ComponentType<P> | null = null;
  const fetchCode = () =>
    load().then((module) => {
      loaded = module.default;
      return module;
    });
  const Lazy = lazy(fetchCode);
  function Component(props: P) {
    // Chosen once per mount, so the element type never changes under it.
    const [Chosen] = useState<ComponentType<P>>(() => loaded ?? Lazy);
    return <Chosen {...props} />;
  }
  return {
    Component,
    prefetch(): void {
      fetchCode().catch(() => undefined);
    },
  };
}
