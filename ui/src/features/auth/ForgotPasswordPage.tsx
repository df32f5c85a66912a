import { Fragment, useState, type FormEvent } from "react";
import { Link } from "react-router-dom";
import { AnimatePresence, motion } from "motion/react";
import { Check, FolderOpen } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/Button";
import { AuthLayout } from "@/components/AuthLayout";
import { errorCode, sendPasswordReset } from "@/services/accounts";
import { getConfig } from "@/services/config";
import { revealItemInDir } from "@/shell/opener";
import { EmailField, ErrorBox, LINK_CLASSES, OrDivider } from "./AuthParts";
import { emailError } from "./formValidation";
import { sentenceParts } from "./sentenceParts";

const RESET_FAILURE_KEYS: Record<string, string> = {
  "auth/user-not-found": "resetNoAccount",
  "auth/invalid-email": "resetInvalidEmail",
  "auth/too-many-requests": "resetTooManyRequests",
};

export function resetFailureKey(error: unknown): string {
  return RESET_FAILURE_KEYS[errorCode(error) ?? ""] ?? "somethingWentWrong";
}

/**
 * The embedded service sends no mail: it saves it in a folder on this
 * computer, which the page names and can show in the file manager.
 */
function LocalOutbox({ folder }: { folder: string }) {
  const { t } = useTranslation(["auth", "common"]);
  const [failed, setFailed] = useState(false);

  async function reveal() {
    setFailed(false);
    try {
      await revealItemInDir(folder);
    } catch (failure) {
      console.error("Showing the outbox failed:", failure);
      setFailed(true);
    }
  }

  return (
    <div
      className="mt-6 flex w-full flex-col items-center gap-3 rounded-lg border border-border bg-muted/50 p-4"
      data-testid="reset-outbox"
    >
      <p className="text-sm text-muted-foreground">{t("localOutboxNote")}</p>
      <code dir="ltr" className="max-w-full break-all rounded bg-background px-2 py-1 text-xs text-foreground" data-content>
        {folder}
      </code>
      <Button variant="outline" size="sm" icon={<FolderOpen size={14} aria-hidden />} onClick={() => void reveal()}>
        {t("showOutbox")}
      </Button>
      {failed && (
        <p role="alert" className="text-xs text-error">
          {t("showOutboxFailed")}
        </p>
      )}
    </div>
  );
}

export default function ForgotPasswordPage() {
  const { t, i18n } = useTranslation(["auth", "common"]);
  const [email, setEmail] = useState("");
  const [errorKey, setErrorKey] = useState<string | null>(null);
  const [fieldError, setFieldError] = useState<string | undefined>(undefined);
  const [working, setWorking] = useState(false);
  const [sentTo, setSentTo] = useState<string | null>(null);
  const { mode, outbox: folder } = getConfig().hosted;
  const outbox = mode === "local" ? folder : undefined;

  async function handleSubmit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    setErrorKey(null);
    const problem = emailError(email);
    setFieldError(problem);
    if (problem) return;
    setWorking(true);
    try {
      await sendPasswordReset(email, i18n.language);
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
            <form className="mt-6 flex flex-col gap-4" noValidate onSubmit={handleSubmit}>
              <EmailField
                required
                value={email}
                error={fieldError && t(fieldError)}
                onChange={(value) => {
                  setEmail(value);
                  setFieldError(undefined);
                }}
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
                  {"slot" in part ? (
                    <strong dir="ltr" className="text-foreground">
                      {sentTo}
                    </strong>
                  ) : (
                    part.text
                  )}
                </Fragment>
              ))}
            </p>
            {outbox !== undefined && <LocalOutbox folder={outbox} />}
            <Link to="/login" className={`mt-6 ${LINK_CLASSES}`}>
              {t("backToLogin")}
            </Link>
          </motion.div>
        )}
      </AnimatePresence>
    </AuthLayout>
  );
}
