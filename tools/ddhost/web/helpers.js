// What the page works out without the document or the network: languages, dates, the checks and texts of an
// edit, menu lookups, the trend's window and scale, times of day. Node's test runner imports it as it is.

// The address's language where it is one of the tool's, else none (the server's own then).
export function pageLang(asked, langs) {
  return asked && langs.includes(asked) ? asked : null;
}

export const withLang = (path, lang) => `${path}${path.includes("?") ? "&" : "?"}lang=${lang}`;

// ---- dates: the device's are DD/MM/YYYY, and so is the editor's field in every language, beside the table's
// own text (a browser's date picker would show the browser's order, not the page's) -------------------------

// The date typed as the device writes it (day, month, year; "/", "." or "-" between them), or null.
export function deviceDate(text) {
  const m = /^(\d{1,2})[./-](\d{1,2})[./-](\d{4})$/.exec((text || "").trim());
  return m ? `${m[1].padStart(2, "0")}/${m[2].padStart(2, "0")}/${m[3]}` : null;
}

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
  if (e.kind === "date" && !deviceDate(text)) return t("dateNeeded", label);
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
  if (edit.kind === "date") return `"${deviceDate(text)}"`;  // checked by localCheck first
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

// The variables a menu's pane shows: its own and those of its submenus (one level down), as drawItems lays them.
export function shownVariables(menu) {
  if (!menu) return [];
  const vars = (m) => menuValues(m).filter((i) => i.kind === "variable" && !i.missing).map((i) => i.name);
  return [...new Set([...vars(menu), ...subMenus(menu).flatMap(vars)])];
}

// How often the open menu's values are read again while the configuration-changed bit is on (ms).
export const READ_EVERY_MS = 3000;

export const methodsShown = (methods, showInvalid) => methods.filter((m) => m.valid || showInvalid);

// ---- trend ---------------------------------------------------------------------------------

export const TREND_WINDOW_MS = 5 * 60 * 1000;
// The windows the trend offers, in minutes; the points kept cover the longest.
export const TREND_WINDOWS = [1, 5, 15, 60];
export const TREND_KEPT_MS = 60 * 60 * 1000;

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
// and the decimals its labels need. `minSpan` (the server's, from the variable's range or display) keeps a value
// that barely moves from being stretched over the whole axis.
export function trendScale(values, minSpan = 0) {
  let lo = Math.min(...values), hi = Math.max(...values);
  const span = Math.max(0.02 * Math.abs((lo + hi) / 2), 0.01, minSpan || 0);
  if (hi - lo < span) { const mid = (lo + hi) / 2; lo = mid - span / 2; hi = mid + span / 2; }
  return { lo, hi, digits: hi - lo < 0.1 ? 3 : hi - lo < 10 ? 2 : 1 };
}

// The points a window of `windowMs` shows, ending at the last point.
export function trendShown(points, windowMs) {
  if (!points.length) return points;
  const cut = points[points.length - 1].t - windowMs;
  return points.filter((p) => p.t >= cut);
}

// The languages that write a decimal comma (as the server's rule has it): their CSV separates cells with ";".
export const writesDecimalComma = (lang) => lang === "de" || lang === "fr";

// The trend's points as CSV: an ISO time, the primary value and the loop current with their units. Where the
// language writes a decimal comma, numbers have it and cells are separated by ";" (as its spreadsheets read).
export function trendCsv(points, pvLabel, pvUnit, currentLabel, { comma = false, timeLabel = "time" } = {}) {
  const sep = comma ? ";" : ",";
  const cell = (v) => (v.includes(sep) || /["\n]/.test(v) ? `"${v.replace(/"/g, '""')}"` : v);
  const num = (v) => (comma ? String(v).replace(".", ",") : String(v));
  const head = [timeLabel, `${pvLabel}${pvUnit ? ` (${pvUnit})` : ""}`, ...(currentLabel ? [`${currentLabel} (mA)`] : [])];
  const rows = points.map((p) => [new Date(p.t).toISOString(), num(p.pv), ...(currentLabel ? [p.mA === null ? "" : num(p.mA)] : [])]);
  return [head, ...rows].map((r) => r.map(cell).join(sep)).join("\n") + "\n";
}

// The next wait before reconnecting: doubled each time from one second, at most half a minute.
export const reconnectDelay = (attempt) => Math.min(1000 * 2 ** attempt, 30000);

// The home view's items from a live reading: the primary value, its percent of range and the loop current, as
// the server names them from the module.
export function homeItems(live) {
  if (!live.home) return null;
  const find = (name) => live.items.find((i) => i.name === name) || null;
  return { pv: find(live.home.pv), percent: find(live.home.percent), current: live.home.current ? find(live.home.current) : null };
}

// ---- times ---------------------------------------------------------------------------------

// The locale of the page's language: "kt" (the module's own texts) has none, and English stands for it.
export const timeLocale = (lang) => (lang === "kt" ? "en" : lang);

// A time of day in the page's language, on the 24-hour clock a technician's log keeps; in the browser's own
// way without a language.
export function clockTime(ms, lang) {
  const date = new Date(ms);
  return lang === undefined ? date.toLocaleTimeString() : date.toLocaleTimeString(timeLocale(lang), { hourCycle: "h23" });
}
