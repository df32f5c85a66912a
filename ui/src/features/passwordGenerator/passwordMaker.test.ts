import { describe, expect, it } from "vitest";
import {
  characterPool,
  DEFAULT_OPTIONS,
  effectiveOptions,
  generatePassword,
  strengthBand,
  strengthBits,
  SYMBOLS,
  type MakerOptions,
} from "./passwordMaker";

const only = (sets: Partial<MakerOptions>): MakerOptions => ({
  ...DEFAULT_OPTIONS,
  uppercase: false,
  lowercase: false,
  digits: false,
  symbols: false,
  noConfusing: false,
  ...sets,
});

describe("character pool", () => {
  it("is 54 characters by default: letters without I L O i l o, digits 2-9", () => {
    const pool = characterPool(DEFAULT_OPTIONS);
    expect(pool).toHaveLength(54);
    expect(pool).not.toMatch(/[ILOilo01]/);
    expect(pool).toContain("23456789");
  });

  it.each([
    [only({ symbols: true, noConfusing: true }), 27, "|`"],
    [only({ symbols: true }), 29, ""],
    [only({ digits: true }), 10, ""],
    [only({ digits: true, noConfusing: true }), 8, "01"],
    [only({ uppercase: true, lowercase: true, digits: true, symbols: true }), 91, ""],
  ])("%# has %i characters, without %j", (options, size, absent) => {
    const pool = characterPool(options);
    expect(pool).toHaveLength(size);
    for (const c of absent) expect(pool).not.toContain(c);
  });

  it("keeps the sets in order, the symbols as listed", () => {
    expect(characterPool(only({ digits: true, symbols: true }))).toBe(`0123456789${SYMBOLS}`);
    expect(SYMBOLS).toHaveLength(29);
  });

  it("falls back to lower case, filtered, when every set is off", () => {
    const options = effectiveOptions(only({ noConfusing: true }));
    expect(options.lowercase).toBe(true);
    expect(characterPool(options)).toBe("abcdefghjkmnpqrstuvwxyz");
    expect(generatePassword(only({ length: 40 }))).toMatch(/^[a-z]{40}$/);
  });
});

describe("drawing", () => {
  it("maps each random value onto the pool by remainder", () => {
    const values = [0, 1, 9, 10, 4294967295];
    const password = generatePassword(only({ digits: true, length: 5 }), (a) => a.map((_, i) => values[i]));
    expect(password).toBe("01905");
  });

  it("asks the random source once, for exactly the length", () => {
    const sizes: number[] = [];
    generatePassword({ ...DEFAULT_OPTIONS, length: 23 }, (a) => (sizes.push(a.length), a));
    expect(sizes).toEqual([23]);
  });

  it("draws every pool character about equally often", () => {
    const options = { ...DEFAULT_OPTIONS, symbols: true, length: 64 };
    const pool = characterPool(options);
    const counts = new Map<string, number>();
    const draws = 2000;
    for (let i = 0; i < draws; i++) for (const c of generatePassword(options)) counts.set(c, (counts.get(c) ?? 0) + 1);
    expect([...counts.keys()].sort()).toEqual([...pool].sort());
    // chi-square against the uniform spread; 81 degrees of freedom, p ≈ 0.0001 at 140
    const expected = (draws * 64) / pool.length;
    const chi = [...counts.values()].reduce((sum, n) => sum + (n - expected) ** 2 / expected, 0);
    expect(chi).toBeLessThan(140);
  });
});

describe("strength meter", () => {
  it.each([
    [DEFAULT_OPTIONS, 92.5, "superStrong"],
    [{ ...DEFAULT_OPTIONS, length: 8 }, 46.3, "prettyGood"],
    [{ ...DEFAULT_OPTIONS, length: 12 }, 69.4, "reallyStrong"],
    [{ ...DEFAULT_OPTIONS, length: 6 }, 34.7, "tooWeak"],
    [only({ digits: true, length: 16 }), 53.2, "prettyGood"],
    [only({ symbols: true, noConfusing: true, length: 16 }), 71.4, "reallyStrong"],
    [only({ noConfusing: true, length: 16 }), 75.2, "reallyStrong"],
  ])("%# gives %f bits, %s", (options, bits, band) => {
    expect(strengthBits(options)).toBeCloseTo(bits, 1);
    expect(strengthBand(strengthBits(options))).toBe(band);
  });

  it.each([
    [80, "superStrong"],
    [79.99, "reallyStrong"],
    [60, "reallyStrong"],
    [59.9, "prettyGood"],
    [40, "prettyGood"],
    [39.9, "tooWeak"],
  ])("%f bits is %s", (bits, band) => {
    expect(strengthBand(bits)).toBe(band);
  });
});
