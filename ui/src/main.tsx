// Boot order matters: translations, then the hosted service, then the view.
import "./i18n/setup";
// import "./services/firebase"; -- enabled once the hosted-service module is committed
import "./index.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router-dom";
import { ThemeProvider } from "./theme/ThemeProvider";

function Boot() {
  return <main>ZELT</main>;
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <BrowserRouter>
      <ThemeProvider defaultTheme="system" storageKey="zelt-ui-theme">
        <Boot />
      </ThemeProvider>
    </BrowserRouter>
  </StrictMode>,
);
