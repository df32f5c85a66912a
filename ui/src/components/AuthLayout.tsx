import { useEffect, useState, type ReactNode } from "react";
import { Lock } from "lucide-react";
import { useTranslation } from "react-i18next";
import { cn } from "@/lib/cn";
import { whenIdle } from "@/lib/idle";
import { useTheme } from "@/theme/useTheme";

export interface AuthLayoutProps {
  children: ReactNode;
}

const GLOW_A = "rgba(220, 20, 60, 0.35)"; // crimson
const GLOW_B = "rgba(138, 43, 226, 0.35)"; // violet

// One layer per theme; the theme's own is opaque, the other fades out over it.
const BACKGROUNDS = [
  { src: "/Background.png", dark: false },
  { src: "/Background_dark_mode..png", dark: true },
] as const;

export function AuthLayout({ children }: AuthLayoutProps) {
  const { t } = useTranslation("components");
  const { resolvedTheme } = useTheme();
  const dark = resolvedTheme === "dark";
  const [firstGlow, secondGlow] = dark ? [GLOW_B, GLOW_A] : [GLOW_A, GLOW_B];
  // The other theme's picture is fetched once the first screen is drawn: it is
  // only needed for the cross-fade, and it weighs as much as the one shown.
  const [bothPictures, setBothPictures] = useState(false);
  useEffect(() => whenIdle(() => setBothPictures(true)), []);

  return (
    <div className="flex h-full min-h-0 w-full">
      <section className="flex h-full min-h-0 w-full flex-col bg-background lg:w-[45%] xl:w-[42%]">
        <div className="flex flex-col items-center pt-8">
          <img src="/icon.png" alt="" className="h-24 w-24 sm:h-[225px] sm:w-[225px]" />
          <span className="mt-2 font-display text-2xl uppercase tracking-[0.4em] text-foreground">ZELT</span>
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto px-6 py-6">
          <div className="mx-auto w-full max-w-[28rem]">{children}</div>
        </div>
        <footer className="flex items-center justify-center gap-1.5 py-3 text-xs text-muted-foreground">
          <Lock size={12} aria-hidden />
          <span>{t("authLayout.securedWith")}</span>
        </footer>
      </section>

      <section aria-hidden className="relative hidden flex-1 overflow-hidden lg:block">
        {BACKGROUNDS.map(({ src, dark: forDark }) =>
          bothPictures || forDark === dark ? (
            <img
              key={src}
              src={src}
              alt=""
              className={cn(
                "absolute inset-0 h-full w-full object-cover transition-opacity duration-[800ms]",
                forDark === dark ? "opacity-100" : "opacity-0",
              )}
            />
          ) : null,
        )}
        <div
          className="pointer-events-none absolute -left-16 top-1/4 h-72 w-72 animate-glow-drift rounded-full blur-3xl"
          style={{ background: firstGlow }}
        />
        <div
          className="pointer-events-none absolute -right-16 bottom-1/4 h-64 w-64 animate-glow-drift-back rounded-full blur-3xl"
          style={{ background: secondGlow }}
        />
        <div className="absolute bottom-8 start-8 flex animate-fade-in items-center gap-2 rounded-full bg-black/40 px-4 py-2 text-sm text-white backdrop-blur [animation-delay:0.8s]">
          <span className="relative flex h-2.5 w-2.5">
            <span className="absolute inline-flex h-full w-full animate-ping rounded-full bg-green-400 opacity-75" />
            <span className="relative inline-flex h-2.5 w-2.5 rounded-full bg-green-500" />
          </span>
          {t("authLayout.systemActive")}
        </div>
      </section>
    </div>
  );
}

export default AuthLayout;
