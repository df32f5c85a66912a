import { useEffect, useState, type ReactNode } from "react";
import { motion } from "motion/react";
import { Lock } from "lucide-react";
import { useTranslation } from "react-i18next";
import { whenIdle } from "@/lib/idle";
import { useTheme } from "@/theme/useTheme";

export interface AuthLayoutProps {
  children: ReactNode;
}

const GLOW_A = "rgba(220, 20, 60, 0.35)"; // crimson
const GLOW_B = "rgba(138, 43, 226, 0.35)"; // violet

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
        {(bothPictures || !dark) && (
          <motion.img
            src="/Background.png"
            alt=""
            className="absolute inset-0 h-full w-full object-cover"
            initial={false}
            animate={{ opacity: dark ? 0 : 1 }}
            transition={{ duration: 0.8 }}
          />
        )}
        {(bothPictures || dark) && (
          <motion.img
            src="/Background_dark_mode..png"
            alt=""
            className="absolute inset-0 h-full w-full object-cover"
            initial={false}
            animate={{ opacity: dark ? 1 : 0 }}
            transition={{ duration: 0.8 }}
          />
        )}
        <motion.div
          className="pointer-events-none absolute -left-16 top-1/4 h-72 w-72 rounded-full blur-3xl"
          style={{ background: firstGlow }}
          animate={{ x: [0, 40, 0], y: [0, -30, 0] }}
          transition={{ duration: 6, repeat: Infinity, ease: "easeInOut" }}
        />
        <motion.div
          className="pointer-events-none absolute -right-16 bottom-1/4 h-64 w-64 rounded-full blur-3xl"
          style={{ background: secondGlow }}
          animate={{ x: [0, -30, 0], y: [0, 30, 0] }}
          transition={{ duration: 5, repeat: Infinity, ease: "easeInOut" }}
        />
        <motion.div
          className="absolute bottom-8 start-8 flex items-center gap-2 rounded-full bg-black/40 px-4 py-2 text-sm text-white backdrop-blur"
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          transition={{ delay: 0.8, duration: 0.5 }}
        >
          <span className="relative flex h-2.5 w-2.5">
            <span className="absolute inline-flex h-full w-full animate-ping rounded-full bg-green-400 opacity-75" />
            <span className="relative inline-flex h-2.5 w-2.5 rounded-full bg-green-500" />
          </span>
          {t("authLayout.systemActive")}
        </motion.div>
      </section>
    </div>
  );
}

export default AuthLayout;
