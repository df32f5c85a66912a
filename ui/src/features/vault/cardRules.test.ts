import { describe, expect, it } from "vitest";
import { detectCardBrand, formatCardNumber, formatExpiry, formatSecurityCode, groupStoredNumber } from "./cardRules";

describe("card brand", () => {
  it.each([
    ["4111 1111 1111 1111", "Visa"],
    ["4", "Visa"],
    ["5105105105105100", "Mastercard"],
    ["55", "Mastercard"],
    ["50", "Card"],
    ["56", "Card"],
    ["5", "Card"],
    ["340000000000009", "Amex"],
    ["37", "Amex"],
    ["35", "Card"],
    ["6011000990139424", "Discover"],
    ["65", "Discover"],
    ["601", "Card"],
    ["6012", "Card"],
    ["2221000000000009", "Card"],
    ["9999", "Card"],
    ["", "Card"],
    ["abc", "Card"],
    ["x4-1", "Visa"],
  ])("%j is %s", (number, brand) => {
    expect(detectCardBrand(number).name).toBe(brand);
  });
});

describe("card number display", () => {
  it.each([
    ["4111111111111111", "4111 1111 1111 1111"],
    ["41111", "4111 1"],
    ["4111", "4111"],
    ["4111 1111 1111 1111 999", "4111 1111 1111 1111"],
    ["41ab11-11", "4111 11"],
    ["", ""],
  ])("%j shows as %j", (typed, shown) => {
    expect(formatCardNumber(typed)).toBe(shown);
  });

  it("groups a stored number by four characters", () => {
    expect(groupStoredNumber("4111111111111111")).toBe("4111 1111 1111 1111");
    expect(groupStoredNumber("41a1111")).toBe("41a1 111");
  });
});

describe("expiry and security code", () => {
  it.each([
    ["1", "1"],
    ["13", "12/"],
    ["00", "01/"],
    ["0527", "05/27"],
    ["05/27", "05/27"],
    ["05/2", "05/2"],
    ["05", "05/"],
    ["99999", "12/99"],
    ["", ""],
    ["ab", ""],
  ])("expiry %j shows as %j", (typed, shown) => {
    expect(formatExpiry(typed)).toBe(shown);
  });

  it("brings the slash back when erased after a two-digit month", () => {
    expect(formatExpiry("05")).toBe("05/");
  });

  it.each([
    ["123", "123"],
    ["12a3 4-5", "1234"],
    ["", ""],
  ])("code %j keeps %j", (typed, kept) => {
    expect(formatSecurityCode(typed)).toBe(kept);
  });
});
