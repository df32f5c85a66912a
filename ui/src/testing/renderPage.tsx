import type { ReactElement } from "react";
import { render } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { MemoryRouter, Route, Routes, useLocation } from "react-router-dom";
import type { i18n as I18n } from "i18next";
import { LANGUAGE_STORAGE_KEY, createTranslator } from "@/i18n/setup";
import { ThemeProvider } from "@/theme/ThemeProvider";

function Where() {
  return <output data-testid="location">{useLocation().pathname}</output>;
}

export interface RenderPageOptions {
  /** "en" unless given */
  language?: string;
  /** a translator of the test's own (a pseudo-locale, say) */
  i18n?: I18n;
}

/**
 * Renders one page at its path inside the providers the window gives it
 * (translations, theme, router), with a `location` marker showing where
 * navigation led. Other paths render nothing.
 */
export function renderPage(path: string, page: ReactElement, options: RenderPageOptions = {}) {
  localStorage.setItem(LANGUAGE_STORAGE_KEY, options.language ?? "en");
  const i18n = options.i18n ?? createTranslator();
  const result = render(
    <I18nextProvider i18n={i18n}>
      <ThemeProvider>
        <MemoryRouter initialEntries={[path]}>
          <Where />
          <Routes>
            <Route path={path} element={page} />
            <Route path="*" element={null} />
          </Routes>
        </MemoryRouter>
      </ThemeProvider>
    </I18nextProvider>,
  );
  return { ...result, i18n };
}
