import { useState } from "react";
import { Eye, EyeOff } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Input, type InputProps } from "./Input";

export interface PasswordInputProps extends Omit<InputProps, "type" | "suffix"> {
  /** accepted for callers that pass it; it changes nothing */
  showRequirements?: boolean;
}

export function PasswordInput({ showRequirements: _ignored, ...props }: PasswordInputProps) {
  const { t } = useTranslation("components");
  const [visible, setVisible] = useState(false);
  const label = visible ? t("passwordInput.hidePassword") : t("passwordInput.showPassword");

  return (
    <Input
      dir="ltr"
      {...props}
      type={visible ? "text" : "password"}
      suffix={
        <button
          type="button"
          onClick={() => setVisible((shown) => !shown)}
          aria-label={label}
          title={label}
          className="flex h-9 w-9 items-center justify-center rounded-md text-muted-foreground transition-colors hover:text-foreground"
        >
          {visible ? <EyeOff size={18} aria-hidden /> : <Eye size={18} aria-hidden />}
        </button>
      }
    />
  );
}

export default PasswordInput;
