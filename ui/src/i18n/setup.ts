import type { i18n as I18n, Resource } from "i18next";
import { buildResources, buildTranslator, type LocaleModule } from "./translator";

export { LANGUAGE_STORAGE_KEY, buildResources, namespacesOf } from "./translator";

// Every locales/<lang>/<namespace>.json, the shared ones here and each feature's
// own, is picked up here: a page adds its texts by dropping files in. The
// window fetches the features' files on demand (windowTranslator.ts); this
// module holds them all at once, for the tests and the checks over every table.
const localeModules = import.meta.glob<LocaleModule>(["./locales/*/*.json", "../features/*/locales/*/*.json"], {
  eager: true,
});

/** Every translation file of the interface, by language and namespace. */
export const bundledResources: Resource = buildResources(localeModules);

/** A translator holding `resources` (every table unless told), ready at once. */
export function createTranslator(resources: Resource = bundledResources): I18n {
  return buildTranslator(resources);
}
