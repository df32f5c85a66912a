import { useState, type FormEvent } from "react";
import { Link, useNavigate } from "react-router-dom";
import { Lock } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/Button";
import { AuthLayout } from "@/components/AuthLayout";
import { PasswordInput } from "@/components/PasswordInput";
import { Checkbox } from "@/components/Checkbox";
import { signIn } from "@/services/accounts";
import { AuthBanner, EmailField, ErrorBox, LINK_CLASSES, OrDivider } from "./AuthParts";
import { validateSignIn, type SignInErrors } from "./formValidation";

export default function LoginPage() {
  const { t } = useTranslation(["auth", "common"]);
  const navigate = useNavigate();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [rememberMe, setRememberMe] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [fieldErrors, setFieldErrors] = useState<SignInErrors>({});
  const [working, setWorking] = useState(false);

  async function handleSubmit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    setError(null);
    const findings = validateSignIn(email, password);
    setFieldErrors(findings);
    if (Object.keys(findings).length > 0) return;
    setWorking(true);
    try {
      await signIn(email, password, rememberMe);
      navigate("/dashboard");
    } catch (failure) {
      // Whatever the cause, one message: it does not tell which part was wrong.
      console.error("Sign-in failed:", failure);
      setError(t("signInError"));
    } finally {
      setWorking(false);
    }
  }

  return (
    <AuthLayout>
      <AuthBanner />
      <h1 className="font-display text-3xl font-bold text-foreground">{t("welcomeBack")}</h1>
      <p className="mt-2 text-sm text-muted-foreground">{t("signInSubtitle")}</p>

      <form className="mt-6 flex flex-col gap-4" noValidate onSubmit={handleSubmit}>
        <EmailField
          required
          value={email}
          error={fieldErrors.email && t(fieldErrors.email)}
          onChange={(value) => {
            setEmail(value);
            setFieldErrors((current) => ({ ...current, email: undefined }));
          }}
        />
        <PasswordInput
          name="password"
          label={t("password")}
          icon={<Lock size={16} aria-hidden />}
          placeholder={t("passwordPlaceholder")}
          autoComplete="current-password"
          required
          value={password}
          error={fieldErrors.password && t(fieldErrors.password)}
          onChange={(event) => {
            setPassword(event.target.value);
            setFieldErrors((current) => ({ ...current, password: undefined }));
          }}
        />
        <div className="flex items-center justify-between gap-2">
          <Checkbox name="rememberMe" checked={rememberMe} onChange={(event) => setRememberMe(event.target.checked)}>
            {t("rememberMe")}
          </Checkbox>
          <Link to="/forgot-password" className={`text-sm ${LINK_CLASSES}`}>
            {t("forgotPassword")}
          </Link>
        </div>
        {error !== null && <ErrorBox emoji="🤔" text={error} />}
        <Button type="submit" className="w-full" loading={working}>
          {working ? t("signingIn") : t("letsGo")}
        </Button>
      </form>

      <OrDivider />
      <p className="text-center text-sm text-muted-foreground">
        {t("noAccount")}{" "}
        <Link to="/register" className={LINK_CLASSES}>
          {t("joinTeam")}
        </Link>
      </p>
    </AuthLayout>
  );
}
