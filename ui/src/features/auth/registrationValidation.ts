import { MIN_PASSWORD_LENGTH } from "@/components/passwordRules";

export interface RegistrationForm {
  email: string;
  displayName: string;
  password: string;
  confirmPassword: string;
  termsAccepted: boolean;
}

export type RegistrationErrorField = "email" | "password" | "confirmPassword" | "terms" | "submit";

/** Field -> key of the `auth` namespace. */
export type RegistrationErrors = Partial<Record<RegistrationErrorField, string>>;

const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** Every rule is checked; the result replaces all earlier errors. */
export function validateRegistration(form: RegistrationForm): RegistrationErrors {
  const errors: RegistrationErrors = {};
  if (form.email === "") errors.email = "validationEmailRequired";
  else if (!EMAIL_PATTERN.test(form.email)) errors.email = "validationEmailInvalid";

  if (form.password === "") errors.password = "validationPasswordRequired";
  else if ([...form.password].length < MIN_PASSWORD_LENGTH) errors.password = "validationPasswordTooShort";

  if (form.confirmPassword !== form.password) errors.confirmPassword = "validationPasswordsMismatch";
  if (!form.termsAccepted) errors.terms = "validationTermsRequired";
  return errors;
}
