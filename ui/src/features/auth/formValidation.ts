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

// The forms check their fields themselves: this webview shows none of the
// platform's validation hints, so a refused submit would say nothing.

/** The `auth` key of what is wrong with the address, if anything. */
export function emailError(email: string): string | undefined {
  if (email === "") return "validationEmailRequired";
  if (!EMAIL_PATTERN.test(email)) return "validationEmailInvalid";
  return undefined;
}

export type SignInErrors = Partial<Record<"email" | "password", string>>;

export function validateSignIn(email: string, password: string): SignInErrors {
  const errors: SignInErrors = {};
  const address = emailError(email);
  if (address) errors.email = address;
  if (password === "") errors.password = "validationPasswordRequired";
  return errors;
}

/** Every rule is checked; the result replaces all earlier errors. */
export function validateRegistration(form: RegistrationForm): RegistrationErrors {
  const errors: RegistrationErrors = {};
  const address = emailError(form.email);
  if (address) errors.email = address;

  if (form.password === "") errors.password = "validationPasswordRequired";
  else if ([...form.password].length < MIN_PASSWORD_LENGTH) errors.password = "validationPasswordTooShort";

  if (form.confirmPassword !== form.password) errors.confirmPassword = "validationPasswordsMismatch";
  if (!form.termsAccepted) errors.terms = "validationTermsRequired";
  return errors;
}
