import type { Resource, ResourceKey } from "i18next";

// Every Latin letter becomes an accented look-alike, so text that reached the
// screen through the translator carries no plain ASCII letter, while text
// written straight into a view still does. Placeholders stay intact.
const PLAIN = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
const ACCENTED = [..."àƀçďéƒĝĥíĵķĺḿñöṕʠŕšťüṽŵẋýžÁḂÇĎÉḞĜĤÍĴĶĹḾÑÖṔǪŔŠŤÜṼŴẊÝŽ"];

export function pseudoText(text: string): string {
  return text
    .split(/(\{\{[^}]*\}\})/)
    .map((part, index) => (index % 2 === 1 ? part : part.replace(/[A-Za-z]/g, (letter) => ACCENTED[PLAIN.indexOf(letter)])))
    .join("");
}

function pseudoTree(value: ResourceKey | unknown): unknown {
  if (typeof value === "string") return pseudoText(value);
  if (Array.isArray(value)) return value.map(pseudoTree);
  if (value && typeof value === "object") {
    return Object.fromEntries(Object.entries(value).map(([key, inner]) => [key, pseudoTree(inner)]));
  }
  return value;
}

/** The English resources, pseudo-localised, as the only language. */
export function pseudoResources(resources: Resource): Resource {
  return { en: pseudoTree(resources.en) as Resource[string] };
}

const CHECKED_ATTRIBUTES = ["placeholder", "title", "aria-label", "alt"];

/**
 * Texts in the rendered tree, outside elements marked `data-content`, that hold a plain Latin letter once the given
 * fixed texts (the ones meant to be the same in every language) are removed.
 */
export function findUntranslatedText(root: Element, fixedTexts: readonly string[]): string[] {
  const found: string[] = [];
  const allowed = [...fixedTexts].sort((a, b) => b.length - a.length);
  const check = (text: string | null, where: string) => {
    if (!text) return;
    let rest = text;
    for (const fixed of allowed) rest = rest.split(fixed).join(" ");
    if (/[A-Za-z]/.test(rest)) found.push(`${where}: ${text.trim()}`);
  };
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
  for (let node: Node | null = walker.currentNode; node; node = walker.nextNode()) {
    // Content that is data, not interface text (an AI's answer, a user's input), is marked so.
    const element = node instanceof Element ? node : node.parentElement;
    if (element?.closest("[data-content]")) continue;
    if (node.nodeType === Node.TEXT_NODE) {
      const parent = node.parentElement;
      if (parent && !["SCRIPT", "STYLE"].includes(parent.tagName)) check(node.textContent, "text");
    } else if (node instanceof Element) {
      for (const name of CHECKED_ATTRIBUTES) check(node.getAttribute(name), `${node.tagName.toLowerCase()}[${name}]`);
    }
  }
  return found;
}
