// The page's own words: the tool's table of texts (/api/texts), one language at a time, as the server keeps it
// for the command line as well. The module's own texts come from the server in that language.

export const LANGS = ["en", "de", "fr", "kt"];

let table = {};

// Takes the server's table of one language ({"tag": "Tag", ...}).
export function setTexts(texts) { table = texts || {}; }

// The text of `key` with "{1}", "{2}", ... filled from the arguments; the key itself where the table has none.
export function t(key, ...args) {
  const text = Object.hasOwn(table, key) ? table[key] : key;
  return text.replace(/\{(\d)\}/g, (m, n) => (n >= 1 && n <= args.length ? String(args[n - 1]) : m));
}
