import { expect, it } from "vitest";
import { strengthHint } from "./strengthHint";

it.each([
  ["", null],
  ["12345", "tooShort"],
  ["123456", "gettingBetter"],
  ["123456789", "gettingBetter"],
  ["1234567890", "superStrong"],
  ["     ", "tooShort"],
])("%j hints %s", (password, hint) => {
  expect(strengthHint(password)).toBe(hint);
});
