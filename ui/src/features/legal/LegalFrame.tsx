import type { ReactNode } from "react";
import { Link } from "react-router-dom";
import { motion } from "motion/react";
import { ArrowLeft, Mail } from "lucide-react";
import { getConfig } from "@/services/config";
import { isolateLtr } from "@/lib/arabicText";
import { useAuthStore } from "@/stores/authStore";

export interface LegalTexts {
  backToDashboard: string;
  backToApp: string;
  contactSupport: string;
}

/** The provider's name and support address come from the installation's settings. */
export function providerOf(): { provider: string; email: string } {
  const { name, supportEmail } = getConfig().provider;
  return { provider: name || "ZELT", email: supportEmail };
}

/** The same two, ready to set into a sentence of either language: the address stays whole there. */
export function providerPlaceholders(): { provider: string; email: string } {
  const { provider, email } = providerOf();
  return { provider, email: isolateLtr(email) };
}

export const fadeIn = (delay: number) => ({
  initial: { opacity: 0, y: 16 },
  animate: { opacity: 1, y: 0 },
  transition: { duration: 0.4, delay },
});

export function LegalFrame({ texts, children }: { texts: LegalTexts; children: ReactNode }) {
  const signedIn = useAuthStore((state) => state.user) !== null;
  return (
    <div className="min-h-full bg-background" data-testid="legal-page">
      <nav className="sticky top-0 z-10 flex items-center justify-between gap-3 border-b border-border bg-background/85 px-4 py-3 backdrop-blur md:px-8">
        <Link to={signedIn ? "/dashboard" : "/"} className="flex items-center gap-2">
          <img src="/icon.png" alt="" width={40} height={40} className="size-10" />
          <span className="font-cyber text-lg font-bold tracking-widest text-foreground">ZELT</span>
        </Link>
        <Link
          to={signedIn ? "/dashboard" : "/register"}
          className="flex items-center gap-1.5 rounded-lg px-3 py-2 text-sm font-medium text-primary hover:bg-primary/10"
          data-testid="legal-back"
        >
          <ArrowLeft size={16} aria-hidden className="rtl:rotate-180" />
          {signedIn ? texts.backToDashboard : texts.backToApp}
        </Link>
      </nav>
      <div className="mx-auto flex max-w-[56rem] flex-col gap-4 px-4 py-8 md:px-8">{children}</div>
    </div>
  );
}

export function ContactSupport({ label }: { label: string }) {
  const { email } = providerOf();
  return (
    <a
      href={`mailto:${email}`}
      className="inline-flex items-center gap-2 rounded-lg bg-primary px-5 py-2.5 text-sm font-semibold text-primary-foreground shadow-lg shadow-primary/25 hover:opacity-90"
      data-testid="contact-support"
    >
      <Mail size={16} aria-hidden />
      {label}
    </a>
  );
}

export function SectionCard({ position, title, children }: { position: number; title: string; children: ReactNode }) {
  return (
    <motion.section {...fadeIn(0.4 + 0.1 * (position - 1))} className="rounded-2xl border border-border bg-card p-5 shadow-sm">
      <div className="flex items-start gap-3">
        <span className="flex size-8 shrink-0 items-center justify-center rounded-lg bg-primary/15 font-bold text-primary">{position}</span>
        <div className="min-w-0 flex-1">
          <h2 className="font-display text-lg font-bold text-foreground">{title}</h2>
          <div className="mt-2 text-sm leading-relaxed text-muted-foreground">{children}</div>
        </div>
      </div>
    </motion.section>
  );
}

/** The document's head: its kind, title and date, then its opening paragraph. */
export function LegalHeading({
  badge,
  title,
  lastUpdated,
  intro,
}: {
  badge: ReactNode;
  title: string;
  lastUpdated: string;
  intro: string;
}) {
  return (
    <>
      <motion.header {...fadeIn(0)} className="rounded-2xl border border-border bg-card p-6 text-center shadow-sm">
        <span className="inline-flex items-center gap-1.5 rounded-full bg-primary/10 px-3 py-1 text-xs font-semibold tracking-wide text-primary">
          {badge}
        </span>
        <h1 className="mt-3 font-display text-3xl font-bold text-foreground">{title}</h1>
        <p className="mt-1 text-sm text-muted-foreground">{lastUpdated}</p>
      </motion.header>
      <motion.p
        {...fadeIn(0.2)}
        className="rounded-2xl border border-border bg-card p-5 text-sm leading-relaxed text-muted-foreground shadow-sm"
      >
        {intro}
      </motion.p>
    </>
  );
}

/** The document's end: a closing word with the way to support, then the copyright line. */
export function LegalClosing({
  title,
  text,
  contactLabel,
  copyright,
}: {
  title: string;
  text: string;
  contactLabel: string;
  copyright: string;
}) {
  return (
    <>
      <motion.section
        {...fadeIn(1.4)}
        className="flex flex-col items-center gap-3 rounded-2xl border border-primary/30 bg-primary/5 p-6 text-center"
      >
        <h2 className="font-display text-xl font-bold text-foreground">{title}</h2>
        <p className="text-sm text-muted-foreground">{text}</p>
        <ContactSupport label={contactLabel} />
      </motion.section>
      <p className="pb-4 text-center text-xs text-muted-foreground">{copyright}</p>
    </>
  );
}
