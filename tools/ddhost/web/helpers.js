// What the page works out without the document or the network: languages, dates, the checks and texts of an
// edit, menu lookups, the trend's window and scale, times of day. Node's test runner imports it as it is.

// The address's language where it is one of the tool's, else none (the server's own then).
export function pageLang(asked, langs) {
  return asked && langs.includes(asked) ? asked : null;
}

export const withLang = (path, lang) => `${path}${path.includes("?") ? "&" : "?"}lang=${lang}`;

// ---- dates: the device's are DD/MM/YYYY, a date input speaks YYYY-MM-DD ---------------------

export function isoDate(text) {
  const m = /^(\d\d)\/(\d\d)\/(\d{4})$/.exec((text || "").trim());
  return m ? `${m[3]}-${m[2]}-${m[1]}` : "";
}

export const deviceDate = (iso) => iso.split("-").reverse().join("/");

// ---- editing -------------------------------------------------------------------------------

// A number as its editor shows it: with a decimal comma where the page's language writes one. The server reads
// what comes back by the same language.
export function numberForEditor(value, decimalComma) {
  const shown = value === null || value === undefined ? "" : String(value);
  return decimalComma ? shown.replace(".", ",") : shown;
}

// The page checks what the server's editor description states (length, characters); numbers are read and
// checked by the server alone, by the page's language, so that the page and the command line read them alike.
// `t` gives the words of the refusal (words.js).
export function localCheck(item, text, t) {
  const e = item.edit;
  const label = item.label.trim();
  if (e.kind === "date" && !/^\d{4}-\d\d-\d\d$/.test(text)) return t("dateNeeded", label);
  if (e.kind === "number" && text.trim() === "") return t("notNumber", label);
  if (e.kind === "text") {
    if (text.length > e.length) return t("atMost", label, e.length);
    if (!/^[ -_]*$/.test(text)) return t("onlyChars", label, "@[\\]^_!\"#$%&'()*+,-./:;<=>?");
  }
  return null;
}

// What goes to the server for an editor's text: a number trimmed, a date as the device's quoted text.
export function valueToSend(edit, text) {
  if (edit.kind === "number") return text.trim();
  if (edit.kind === "date") return `"${deviceDate(text)}"`;
  return text;
}

// The display format may round: the value as written stands beside it.
export function writtenText(item, r) {
  return `${item.label.trim()} = ${r.text.trim()}${r.unit ? " " + r.unit : ""}${r.exact ? ` (= ${r.exact})` : ""}`;
}

// ---- menus ---------------------------------------------------------------------------------

export function findMenu(node, name) {
  if (!node || node.kind !== "menu") return null;
  if (node.name === name) return node;
  for (const i of node.items) { const f = findMenu(i, name); if (f) return f; }
  return null;
}

// The observe view is the live panel; every other view is a pane of trees.
export const treePanes = (panes) => panes.filter((p) => p.view !== "observe");
export const observePane = (panes) => panes.find((p) => p.view === "observe");

// The pane shown: the one chosen while it still has its menu, else the first that has one.
export function paneShown(chosen, panes, menus) {
  if (menus[chosen]) return chosen;
  return (treePanes(panes).find((p) => menus[p.std]) || {}).std;
}

export const subMenus = (menu) => menu.items.filter((i) => i.kind === "menu");
export const menuValues = (menu) => menu.items.filter((i) => i.kind !== "menu");

export const methodsShown = (methods, showInvalid) => methods.filter((m) => m.valid || showInvalid);

// ---- trend ---------------------------------------------------------------------------------

export const TREND_WINDOW_MS = 5 * 60 * 1000;

// The trend follows the observe menu's first value (the primary value) and the loop current (the item in mA).
export function trendSeries(live) {
  return { pv: live.items[0], current: live.items.find((i) => i.unit === "mA") };
}

// The trend's points with a reading added and those older than the window dropped; unchanged without a
// numeric primary value.
export function trendAdd(points, live, windowMs = TREND_WINDOW_MS) {
  const { pv, current } = trendSeries(live);
  if (!pv || typeof pv.value !== "number") return points;
  const mA = current && typeof current.value === "number" ? current.value : null;
  const cut = live.time - windowMs;
  return [...points, { t: live.time, pv: pv.value, mA }].filter((p) => p.t >= cut);
}

// The value axis: the values' span, widened to a band around a steady value so that the axis labels differ,
// and the decimals its labels need.
export function trendScale(values) {
  let lo = Math.min(...values), hi = Math.max(...values);
  const span = Math.max(0.02 * Math.abs((lo + hi) / 2), 0.01);
  if (hi - lo < span) { const mid = (lo + hi) / 2; lo = mid - span / 2; hi = mid + span / 2; }
  return { lo, hi, digits: hi - lo < 0.1 ? 3 : 2 };
}

// ---- times ---------------------------------------------------------------------------------

// The locale of the page's language: "kt" (the module's own texts) has none, and English stands for it.
export const timeLocale = (lang) => (lang === "kt" ? "en" : lang);

// A time of day in the page's language, or in the browser's own without one.
export function clockTime(ms, lang) {
  const date = new Date(ms);
  return lang === undefined ? date.toLocaleTimeString() : date.toLocaleTimeString(timeLocale(lang));
}
