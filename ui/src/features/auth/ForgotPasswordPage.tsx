import { Fragment, useState, type FormEvent } from "react";
import { Link } from "react-router-dom";
import { AnimatePresence, motion } from "motion/react";
import { Check, Mail } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/Button";
import { AuthLayout } from "@/components/AuthLayout";
import { Input } from "@/components/Input";
import { errorCode, sendPasswordReset } from "@/services/accounts";
import { ErrorBox, LINK_CLASSES, OrDivider } from "./AuthParts";
import { sentenceParts } from "./sentenceParts";

const RESET_FAILURE_KEYS: Record<string, string> = {
  "auth/user-not-found": "resetNoAccount",
  "auth/invalid-email": "resetInvalidEmail",
  "auth/too-many-requests": "resetTooManyRequests",
};

export function resetFailureKey(error: unknown): string {
  return RESET_FAILURE_KEYS[errorCode(error) ?? ""] ?? "somethingWentWrong";
}

export default function ForgotPasswordPage() {
  const { t } = useTranslation(["auth", "common"]);
  const [email, setEmail] = useState("");
  const [errorKey, setErrorKey] = useState<string | null>(null);
  const [working, setWorking] = useState(false);
  const [sentTo, setSentTo] = useState<string | null>(null);

  async function handleSubmit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    setErrorKey(null);
    setWorking(true);
    try {
      await sendPasswordReset(email);
      setSentTo(email);
    } catch (failure) {
      console.error("Password reset failed:", failure);
      setErrorKey(resetFailureKey(failure));
    } finally {
      setWorking(false);
    }
  }

  return (
    <AuthLayout>
      <AnimatePresence mode="wait" initial={false}>
        {sentTo === null ? (
          <motion.div key="form" exit={{ opacity: 0 }} transition={{ duration: 0.2 }}>
            <h1 className="font-display text-3xl font-bold text-foreground">{t("forgotTitle")}</h1>
            <p className="mt-2 text-sm text-muted-foreground">{t("forgotSubtitle")}</p>
            <form className="mt-6 flex flex-col gap-4" onSubmit={handleSubmit}>
              <Input
                type="email"
                name="email"
                label={t("email")}
                icon={<Mail size={16} aria-hidden />}
                placeholder={t("emailPlaceholder")}
                autoComplete="email"
                required
                value={email}
                onChange={(event) => setEmail(event.target.value)}
              />
              {errorKey !== null && <ErrorBox emoji="🤔" text={t(errorKey)} />}
              <Button type="submit" className="w-full" loading={working}>
                {working ? t("sending") : t("sendResetLink")}
              </Button>
            </form>
            <OrDivider />
            <p className="text-center text-sm text-muted-foreground">
              {t("rememberPassword")}{" "}
              <Link to="/login" className={LINK_CLASSES}>
                {t("signIn")}
              </Link>
            </p>
          </motion.div>
        ) : (
          <motion.div
            key="sent"
            data-testid="reset-sent"
            initial={{ opacity: 0 }}
            animate={{ opacity: 1 }}
            transition={{ duration: 0.2 }}
            className="flex flex-col items-center text-center"
          >
            <span className="flex h-16 w-16 items-center justify-center rounded-full bg-green-500/15 text-green-600">
              <Check size={32} aria-hidden />
            </span>
            <h1 className="mt-4 font-display text-3xl font-bold text-foreground">{t("checkInbox")}</h1>
            <p className="mt-2 text-sm text-muted-foreground" data-testid="reset-sent-text">
              {sentenceParts(t("resetSentTo", { email: "{{email}}" }), ["email"]).map((part, index) => (
                <Fragment key={index}>
                  {"slot" in part ? <strong className="text-foreground">{sentTo}</strong> : part.text}
                </Fragment>
              ))}
            </p>
            <Link to="/login" className={`mt-6 ${LINK_CLASSES}`}>
              {t("backToLogin")}
            </Link>
          </motion.div>
        )}
      </AnimatePresence>
    </AuthLayout>
  );
}
