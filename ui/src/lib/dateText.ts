// Dates and times in the interface's language, never the machine's: an Arabic
// window with an English system must not read "PM 11:01:06 ,12/15/2026".
// Digits stay Western in every language (the house style of the Arabic texts).

const DATE: Intl.DateTimeFormatOptions = { year: "numeric", month: "numeric", day: "numeric", numberingSystem: "latn" };
const DATE_TIME: Intl.DateTimeFormatOptions = { ...DATE, hour: "numeric", minute: "2-digit", second: "2-digit" };

function format(when: Date, language: string, options: Intl.DateTimeFormatOptions): string {
  try {
    return new Intl.DateTimeFormat(language, options).format(when);
  } catch {
    // A code Intl does not take (the detector accepts any): English.
    return new Intl.DateTimeFormat("en", options).format(when);
  }
}

export function dateText(when: Date, language: string): string {
  return format(when, language, DATE);
}

export function dateTimeText(when: Date, language: string): string {
  return format(when, language, DATE_TIME);
}
