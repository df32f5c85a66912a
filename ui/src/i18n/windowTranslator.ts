// The window's translator. The shared tables (title bar, start-up, navigation,
// shared controls) come with the first script; each feature's tables are
// fetched from the embedded files when a view first asks for them, in the
// current language and English, and the view waits under its page's loading
// state meanwhile. A change of language fetches what the new one lacks first.
import { buildResources, buildTranslator, textLoader, type LocaleModule } from "./translator";

const shared = buildResources(import.meta.glob<LocaleModule>("./locales/*/*.json", { eager: true }));
const featureFiles = import.meta.glob<LocaleModule>("../features/*/locales/*/*.json");
const features = textLoader(featureFiles);

// The sign-in form is the first screen: its texts are fetched alongside its code.
const i18n = buildTranslator(shared, { load: features, preload: ["auth"] });

/** The text tables of one feature folder (its English files name them). */
export function featureNamespaces(folder: string): string[] {
  const prefix = `../features/${folder}/locales/en/`;
  return Object.keys(featureFiles)
    .filter((path) => path.startsWith(prefix) && path.endsWith(".json"))
    .map((path) => path.slice(prefix.length, -".json".length));
}

export default i18n;
