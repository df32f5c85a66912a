import { motion } from "motion/react";
import { Check } from "lucide-react";
import { useTranslation } from "react-i18next";
import { cn } from "@/lib/cn";
import { PASSWORD_RULES, passwordStrength, type StrengthBand } from "./passwordRules";

const WORD_COLOURS: Record<StrengthBand, string> = {
  weak: "hsl(0 84.2% 60.2%)",
  fair: "hsl(24.6 95% 53.3%)",
  good: "hsl(48 96% 53%)",
  strong: "hsl(142 71% 45%)",
  veryStrong: "hsl(142 71% 45%)",
};

const BAR_CLASSES: Record<StrengthBand, string> = {
  weak: "bg-destructive",
  fair: "bg-orange-500",
  good: "bg-yellow-400",
  strong: "bg-green-400",
  veryStrong: "bg-green-600",
};

export interface PasswordStrengthMeterProps {
  password: string;
  showDetails?: boolean;
}

export function PasswordStrengthMeter({ password, showDetails = false }: PasswordStrengthMeterProps) {
  const { t } = useTranslation("components");
  const { percent, band } = passwordStrength(password);

  return (
    <div className="flex flex-col gap-2" data-strength={band}>
      <div className="flex items-center justify-between text-xs">
        <span dir="ltr" lang="en" className="text-muted-foreground">
          Password strength
        </span>
        {password !== "" && (
          <span className="font-semibold" style={{ color: WORD_COLOURS[band] }}>
            {t(`passwordStrength.${band}`)}
          </span>
        )}
      </div>
      <div className="h-1.5 w-full overflow-hidden rounded-full bg-muted">
        <motion.div
          className={cn("h-full rounded-full", BAR_CLASSES[band])}
          initial={false}
          animate={{ width: `${percent}%` }}
          transition={{ duration: 0.3 }}
        />
      </div>
      {showDetails && (
        <ul className="flex flex-col gap-1">
          {PASSWORD_RULES.map((rule, index) => {
            const met = rule.test(password);
            return (
              <motion.li
                key={rule.id}
                data-met={met}
                initial={{ opacity: 0, x: -6 }}
                animate={{ opacity: 1, x: 0 }}
                transition={{ delay: index * 0.05 }}
                className={cn("flex items-center gap-2 text-xs", met ? "text-green-600" : "text-muted-foreground")}
              >
                <span
                  aria-hidden
                  className={cn(
                    "flex h-4 w-4 items-center justify-center rounded-full border",
                    met ? "border-green-600 bg-green-600 text-white" : "border-muted-foreground/40",
                  )}
                >
                  {met && <Check size={10} strokeWidth={3} />}
                </span>
                {t(rule.textKey)}
              </motion.li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

export default PasswordStrengthMeter;
