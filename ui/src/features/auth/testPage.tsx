import type { ReactElement } from "react";
import { render } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { MemoryRouter, Route, Routes, useLocation } from "react-router-dom";
import { LANGUAGE_STORAGE_KEY, createTranslator } from "@/i18n/setup";
import { ThemeProvider } from "@/theme/ThemeProvider";

function Where() {
  return <output data-testid="location">{useLocation().pathname}</output>;
}

/** Renders one page at its path in English, with a marker showing where navigation led. */
export function renderPage(path: string, page: ReactElement, language = "en") {
  localStorage.setItem(LANGUAGE_STORAGE_KEY, language);
  const i18n = createTranslator();
  return render(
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
}
