import { describe, expect, it } from "vitest";
import { validateRegistration, validateSignIn, type RegistrationForm } from "./formValidation";

const valid: RegistrationForm = {
  email: "ada@example.com",
  displayName: "",
  password: "abcdefghijkl",
  confirmPassword: "abcdefghijkl",
  termsAccepted: true,
};

describe("validateRegistration", () => {
  it.each<[string, Partial<RegistrationForm>, Record<string, string>]>([
    ["a valid form with lower-case letters only and no name", {}, {}],
    ["an empty e-mail", { email: "" }, { email: "validationEmailRequired" }],
    ["an address without a dot after the at sign", { email: "a@b" }, { email: "validationEmailInvalid" }],
    ["an address with a blank", { email: "a b@c.de" }, { email: "validationEmailInvalid" }],
    ["an empty password", { password: "", confirmPassword: "" }, { password: "validationPasswordRequired" }],
    [
      "11 characters meeting the other four rules",
      { password: "Abcdefghi1!", confirmPassword: "Abcdefghi1!" },
      { password: "validationPasswordTooShort" },
    ],
    ["a different confirmation", { confirmPassword: "abcdefghijkm" }, { confirmPassword: "validationPasswordsMismatch" }],
    ["unticked terms", { termsAccepted: false }, { terms: "validationTermsRequired" }],
    [
      "everything wrong at once",
      { email: "", password: "", confirmPassword: "x", termsAccepted: false },
      {
        email: "validationEmailRequired",
        password: "validationPasswordRequired",
        confirmPassword: "validationPasswordsMismatch",
        terms: "validationTermsRequired",
      },
    ],
  ])("%s", (_name, change, expected) => {
    expect(validateRegistration({ ...valid, ...change })).toEqual(expected);
  });
});

describe("validateSignIn", () => {
  it.each<[string, string, string, Record<string, string>]>([
    ["a filled form", "ada@example.com", "x", {}],
    ["an empty form", "", "", { email: "validationEmailRequired", password: "validationPasswordRequired" }],
    ["an address without a dot after the at sign", "a@b", "x", { email: "validationEmailInvalid" }],
  ])("%s", (_name, email, password, expected) => {
    expect(validateSignIn(email, password)).toEqual(expected);
  });
});
