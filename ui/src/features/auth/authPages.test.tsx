import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";

const auth = vi.hoisted(() => ({
  signInWithEmailAndPassword: vi.fn(),
  createUserWithEmailAndPassword: vi.fn(),
  updateProfile: vi.fn(),
  sendPasswordResetEmail: vi.fn(),
  signOut: vi.fn(),
  setRememberMe: vi.fn(),
  firestoreSetDoc: vi.fn(),
  revealItemInDir: vi.fn(),
  handle: {} as { languageCode?: string | null },
}));
vi.mock("firebase/auth", () => ({
  signInWithEmailAndPassword: auth.signInWithEmailAndPassword,
  createUserWithEmailAndPassword: auth.createUserWithEmailAndPassword,
  updateProfile: auth.updateProfile,
  sendPasswordResetEmail: auth.sendPasswordResetEmail,
  signOut: auth.signOut,
}));
vi.mock("@/services/firebase", () => ({ hostedAuth: () => auth.handle, setRememberMe: auth.setRememberMe }));
vi.mock("@/shell/opener", () => ({ revealItemInDir: auth.revealItemInDir }));
vi.mock("@/services/firestoreRest", () => ({ firestoreSetDoc: auth.firestoreSetDoc, SERVER_TIMESTAMP: "SERVER_TIMESTAMP" }));

import LoginPage from "./LoginPage";
import RegisterPage from "./RegisterPage";
import ForgotPasswordPage from "./ForgotPasswordPage";
import { renderPage } from "@/testing/renderPage";

function failure(code: string, message = `Firebase: Error (${code}).`) {
  return Object.assign(new Error(message), { code });
}

function type(label: string | RegExp, value: string) {
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
}

const location = () => screen.getByTestId("location").textContent;

beforeEach(() => {
  localStorage.clear();
  for (const fn of Object.values(auth)) if (typeof fn === "function") fn.mockReset();
  auth.handle = {};
  delete window.__ZELT_CONFIG__;
  auth.setRememberMe.mockResolvedValue(undefined);
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("LoginPage", () => {
  function submit(email: string, password: string, remember: boolean) {
    renderPage("/login", <LoginPage />);
    type("Email", email);
    type("Password", password);
    if (remember) fireEvent.click(screen.getByLabelText("Remember me ✨"));
    fireEvent.click(screen.getByRole("button", { name: "Let's Go! 🚀" }));
  }

  it.each([true, false])("chooses the persistence and records remember-me %s before signing in", async (remember) => {
    auth.signInWithEmailAndPassword.mockImplementation(async () => {
      expect(auth.setRememberMe).toHaveBeenCalledWith(remember);
      expect(localStorage.getItem("zelt-remember-me")).toBe(String(remember));
      return { user: { uid: "u1" } };
    });
    submit("ada@example.com", "pw", remember);
    await waitFor(() => expect(location()).toBe("/dashboard"));
    expect(auth.signInWithEmailAndPassword).toHaveBeenCalledWith(auth.handle, "ada@example.com", "pw");
  });

  it.each(["auth/invalid-credential", "auth/user-not-found", "auth/network-request-failed"])(
    "shows one sign-in error for %s and keeps the remember-me record",
    async (code) => {
      let finish!: (error: Error) => void;
      auth.signInWithEmailAndPassword.mockReturnValue(new Promise((_resolve, reject) => (finish = reject)));
      submit("ada@example.com", "wrong", false);

      const button = await screen.findByRole("button", { name: "Signing in..." });
      expect((button as HTMLButtonElement).disabled).toBe(true);
      await act(async () => finish(failure(code)));

      expect(screen.getByTestId("auth-error").textContent).toContain("Hmm, that does not look right. Try again! 🤔");
      expect(localStorage.getItem("zelt-remember-me")).toBe("false");
      expect(location()).toBe("/login");
      expect((screen.getByRole("button", { name: "Let's Go! 🚀" }) as HTMLButtonElement).disabled).toBe(false);
    },
  );
});

describe("LoginPage's own checks", () => {
  const messageOf = (label: string) =>
    document.getElementById(screen.getByLabelText(label).getAttribute("aria-describedby") ?? "")?.textContent;

  it.each([
    ["en", "Email", "Password", "Let's Go! 🚀", "Oops! We need your email 📧", "Do not forget your password! 🔒"],
    ["ar", "البريد الإلكتروني", "كلمة المرور", "لننطلق! 🚀", "نحتاج إلى بريدك الإلكتروني 📧", "لا تنسَ كلمة المرور! 🔒"],
  ])(
    "in %s, an empty sign-in says what is missing and clears the last failure",
    async (language, email, password, go, noEmail, noPassword) => {
      auth.signInWithEmailAndPassword.mockRejectedValue(failure("auth/invalid-credential"));
      renderPage("/login", <LoginPage />, { language });
      type(email, "ada@example.com");
      type(password, "wrong");
      fireEvent.click(screen.getByRole("button", { name: go }));
      await screen.findByTestId("auth-error");

      type(email, "");
      type(password, "");
      fireEvent.click(screen.getByRole("button", { name: go }));
      await waitFor(() => expect(messageOf(email)).toBe(noEmail));
      expect(messageOf(password)).toBe(noPassword);
      expect(screen.queryByTestId("auth-error")).toBeNull();
      expect(auth.signInWithEmailAndPassword).toHaveBeenCalledTimes(1);
    },
  );

  it("refuses a malformed address before asking the service", async () => {
    renderPage("/login", <LoginPage />);
    type("Email", "ada@");
    type("Password", "pw");
    fireEvent.click(screen.getByRole("button", { name: "Let's Go! 🚀" }));
    await waitFor(() => expect(messageOf("Email")).toBe("Hmm, that email does not look quite right 🤔"));
    expect(auth.signInWithEmailAndPassword).not.toHaveBeenCalled();
  });
});

describe("RegisterPage", () => {
  function fill(fields: { email?: string; name?: string; password?: string; confirm?: string; terms?: boolean }) {
    renderPage("/register", <RegisterPage />);
    if (fields.email !== undefined) type("Email", fields.email);
    if (fields.name !== undefined) type("Your Name", fields.name);
    if (fields.password !== undefined) type("Password", fields.password);
    if (fields.confirm !== undefined) type("Confirm Password", fields.confirm);
    if (fields.terms) fireEvent.click(screen.getByRole("checkbox"));
  }
  const joinButton = () => screen.getByRole("button", { name: "Join Now! ✨" }) as HTMLButtonElement;
  const submit = () => fireEvent.submit(joinButton().closest("form")!);

  it("keeps the button disabled until the terms are ticked", () => {
    fill({ email: "ada@example.com", password: "abcdefghijkl", confirm: "abcdefghijkl" });
    expect(joinButton().disabled).toBe(true);
    fireEvent.click(screen.getByRole("checkbox"));
    expect(joinButton().disabled).toBe(false);
  });

  it("shows the terms sentence with its two links in their places", () => {
    fill({});
    const line = screen.getByTestId("terms-line");
    expect(line.textContent).toBe("I agree to the Rules and Privacy Stuff");
    const links = [...line.querySelectorAll("a")].map((a) => [a.textContent, a.getAttribute("href")]);
    expect(links).toEqual([
      ["Rules", "/terms"],
      ["Privacy Stuff", "/privacy"],
    ]);
  });

  it("accepts 12 lower-case letters, rated Fair, and writes the profile before landing on the dashboard", async () => {
    const user = { uid: "new-uid" };
    auth.createUserWithEmailAndPassword.mockResolvedValue({ user });
    fill({ email: "ada@example.com", name: "Ada", password: "abcdefghijkl", confirm: "abcdefghijkl", terms: true });
    expect(screen.getByText("Fair")).toBeTruthy();
    expect(screen.getByTestId("password-match").textContent).toContain("Passwords match!");
    submit();

    await waitFor(() => expect(location()).toBe("/dashboard"));
    expect(auth.createUserWithEmailAndPassword).toHaveBeenCalledWith(auth.handle, "ada@example.com", "abcdefghijkl");
    expect(auth.updateProfile).toHaveBeenCalledWith(user, { displayName: "Ada" });
    expect(auth.firestoreSetDoc).toHaveBeenCalledWith("users", "new-uid", {
      uid: "new-uid",
      email: "ada@example.com",
      displayName: "Ada",
      createdAt: "SERVER_TIMESTAMP",
      role: "user",
    });
  });

  it.each([
    [
      "11 characters meeting the other rules",
      { email: "ada@example.com", password: "Abcdefghi1!", confirm: "Abcdefghi1!" },
      "Password",
      "Make it longer — at least 12 characters! 💪",
    ],
    [
      "an address without a dot after the at sign",
      { email: "a@b", password: "abcdefghijkl", confirm: "abcdefghijkl" },
      "Email",
      "Hmm, that email does not look quite right 🤔",
    ],
    ["an empty e-mail", { email: "", password: "abcdefghijkl", confirm: "abcdefghijkl" }, "Email", "Oops! We need your email 📧"],
    [
      "a different confirmation",
      { email: "ada@example.com", password: "abcdefghijkl", confirm: "abcdefghijkX" },
      "Confirm Password",
      "Oops! Those passwords do not match 🔄",
    ],
  ])("refuses %s under its field", async (_name, fields, label, message) => {
    fill({ ...fields, terms: true });
    submit();
    const field = screen.getByLabelText(label);
    await waitFor(() => expect(document.getElementById(field.getAttribute("aria-describedby") ?? "")?.textContent).toBe(message));
    expect(auth.createUserWithEmailAndPassword).not.toHaveBeenCalled();
  });

  it("rates 11 characters that meet the other four rules Strong", () => {
    fill({ password: "Abcdefghi1!" });
    expect(screen.getByText("Strong")).toBeTruthy();
  });

  it("clears a field's error when it is typed into", async () => {
    fill({ email: "a@b", password: "abcdefghijkl", confirm: "abcdefghijkl", terms: true });
    submit();
    await screen.findByText("Hmm, that email does not look quite right 🤔");
    type("Email", "a@b.c");
    await waitFor(() => expect(screen.queryByText("Hmm, that email does not look quite right 🤔")).toBeNull());
  });

  it.each([
    ["auth/email-already-in-use", "Firebase: Error (auth/email-already-in-use).", "That email is already taken! Try another one 🤷"],
    [
      "auth/weak-password",
      "Firebase: Password should be at least 6 characters (auth/weak-password).",
      "Firebase: Password should be at least 6 characters (auth/weak-password).",
    ],
    ["auth/internal-error", "", "Oops! Something went wrong. Try again! 😅"],
  ])("shows %s under the e-mail field and in the submit box", async (code, message, shown) => {
    auth.createUserWithEmailAndPassword.mockRejectedValue(failure(code, message));
    fill({ email: "ada@example.com", password: "abcdefghijkl", confirm: "abcdefghijkl", terms: true });
    submit();
    await waitFor(() => expect(screen.getByTestId("auth-error").textContent).toContain(shown));
    const email = screen.getByLabelText("Email");
    expect(document.getElementById(email.getAttribute("aria-describedby") ?? "")?.textContent).toBe(shown);
    expect(auth.firestoreSetDoc).not.toHaveBeenCalled();
    expect(location()).toBe("/register");
  });

  it("still lands on the dashboard after a refused profile write, with a message box", async () => {
    auth.createUserWithEmailAndPassword.mockResolvedValue({ user: { uid: "u9" } });
    auth.updateProfile.mockRejectedValue(new Error("name refused"));
    auth.firestoreSetDoc.mockRejectedValue(new Error("Firestore SET failed (403): denied"));
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    fill({ email: "ada@example.com", password: "abcdefghijkl", confirm: "abcdefghijkl", terms: true });
    submit();
    await waitFor(() => expect(location()).toBe("/dashboard"));
    expect(alert).toHaveBeenCalledWith("FIRESTORE WRITE ERROR: Firestore SET failed (403): denied");
    expect(console.error).toHaveBeenCalledWith("Error in firestoreSetDoc:", expect.any(Error));
  });
});

describe("ForgotPasswordPage", () => {
  function request(email: string) {
    renderPage("/forgot-password", <ForgotPasswordPage />);
    type("Email", email);
    fireEvent.click(screen.getByRole("button", { name: "Send Reset Link!" }));
  }

  it("confirms with the typed address in bold inside its sentence", async () => {
    auth.sendPasswordResetEmail.mockResolvedValue(undefined);
    request("ada@example.com");
    const text = await screen.findByTestId("reset-sent-text");
    expect(text.textContent).toBe("We sent a password reset link to ada@example.com. Follow the instructions to get back in!");
    expect(text.querySelector("strong")?.textContent).toBe("ada@example.com");
    expect(screen.getByRole("link", { name: "Back to login" }).getAttribute("href")).toBe("/login");
  });

  it("asks for the mail in the page's language", async () => {
    auth.sendPasswordResetEmail.mockImplementation(async (handle: { languageCode?: string }) => {
      expect(handle.languageCode).toBe("ar");
    });
    renderPage("/forgot-password", <ForgotPasswordPage />, { language: "ar" });
    type("البريد الإلكتروني", "ada@example.com");
    fireEvent.click(screen.getByRole("button", { name: "أرسل رابط إعادة التعيين!" }));
    await screen.findByTestId("reset-sent");
    expect(auth.sendPasswordResetEmail).toHaveBeenCalledTimes(1);
  });

  it("refuses a malformed address under its field", async () => {
    request("ada@example");
    const field = screen.getByLabelText("Email");
    await waitFor(() =>
      expect(document.getElementById(field.getAttribute("aria-describedby") ?? "")?.textContent).toBe(
        "Hmm, that email does not look quite right 🤔",
      ),
    );
    expect(auth.sendPasswordResetEmail).not.toHaveBeenCalled();
  });

  it("names the outbox folder in local mode and shows it on request", async () => {
    window.__ZELT_CONFIG__ = { hosted: { mode: "local", outbox: "/home/ada/.local/share/zelt/outbox" } as never };
    auth.sendPasswordResetEmail.mockResolvedValue(undefined);
    auth.revealItemInDir.mockRejectedValueOnce("no file manager").mockResolvedValueOnce(undefined);
    request("ada@example.com");
    const outbox = await screen.findByTestId("reset-outbox");
    expect(outbox.querySelector("code")?.textContent).toBe("/home/ada/.local/share/zelt/outbox");

    fireEvent.click(screen.getByRole("button", { name: "Show the folder" }));
    await screen.findByText("The folder could not be opened. Open it yourself at the path above.");
    fireEvent.click(screen.getByRole("button", { name: "Show the folder" }));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    expect(auth.revealItemInDir).toHaveBeenCalledWith("/home/ada/.local/share/zelt/outbox");
  });

  it("says nothing of an outbox for a hosted project", async () => {
    window.__ZELT_CONFIG__ = { hosted: { mode: "remote", outbox: "/somewhere" } as never };
    auth.sendPasswordResetEmail.mockResolvedValue(undefined);
    request("ada@example.com");
    await screen.findByTestId("reset-sent");
    expect(screen.queryByTestId("reset-outbox")).toBeNull();
  });

  it.each([
    ["auth/user-not-found", "No account found with that email 🤷"],
    ["auth/invalid-email", "Hmm, that does not look like a valid email 🤔"],
    ["auth/too-many-requests", "Whoa, too many tries! Take a break and try again later ⏳"],
    ["auth/network-request-failed", "Oops! Something went wrong. Try again! 😅"],
  ])("shows the message for %s", async (code, message) => {
    auth.sendPasswordResetEmail.mockRejectedValue(failure(code));
    request("ada@example.com");
    await waitFor(() => expect(screen.getByTestId("auth-error").textContent).toContain(message));
    expect(screen.queryByTestId("reset-sent")).toBeNull();
  });
});

describe("the e-mail field", () => {
  it.each([
    ["/login", <LoginPage />, true],
    ["/register", <RegisterPage />, false],
    ["/forgot-password", <ForgotPasswordPage />, true],
  ])("on %s is the shared one, marked required: %s", (path, page, required) => {
    renderPage(path, page);
    const field = screen.getByLabelText("Email") as HTMLInputElement;
    expect([field.type, field.name, field.autocomplete, field.placeholder !== "", field.required]).toEqual([
      "email",
      "email",
      "email",
      true,
      required,
    ]);
    type("Email", "ada@example.com");
    expect(field.value).toBe("ada@example.com");
  });
});
