// The page's pure helpers, imported as the browser loads them, without a browser.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import * as h from "../helpers.js";
import { LANGS, setTexts, t } from "../words.js";

test("the language comes from the address where it is one of the tool's, else from the server", () => {
  for (const [asked, lang] of [["de", "de"], ["fr", "fr"], ["kt", "kt"], ["en", "en"], [null, null], ["", null],
                               ["xx", null], ["DE", null], ["toString", null], ["__proto__", null]])
    assert.equal(h.pageLang(asked, LANGS), lang, String(asked));
});

test("a word is looked up in the server's table and filled; a key the table lacks stands for itself", () => {
  setTexts({ send: "Senden", lostSince: "keine Verbindung seit {1}", atMost: "{1}: höchstens {2} Zeichen" });
  assert.equal(t("send"), "Senden");
  assert.equal(t("lostSince", "12:00:01"), "keine Verbindung seit 12:00:01");
  assert.equal(t("atMost", "Tag", 8), "Tag: höchstens 8 Zeichen");
  assert.equal(t("atMost", "Tag"), "Tag: höchstens {2} Zeichen");
  assert.equal(t("constructor"), "constructor");
  setTexts(null);
  assert.equal(t("send"), "send");
});

test("a path gets the language as its first or a further parameter", () => {
  assert.equal(h.withLang("/api/panes", "de"), "/api/panes?lang=de");
  assert.equal(h.withLang("/api/menu/3?x=1", "fr"), "/api/menu/3?x=1&lang=fr");
});

test("a typed date is read as the device writes it, day first", () => {
  for (const [typed, device] of [["31/12/2024", "31/12/2024"], [" 1.2.1999 ", "01/02/1999"], ["14-03-2024", "14/03/2024"],
                                 ["2024-12-31", null], ["31/12/24", null], ["", null], [null, null], [undefined, null]])
    assert.equal(h.deviceDate(typed), device, String(typed));
});

test("a number is shown in its editor with the language's decimal mark", () => {
  for (const [value, comma, shown] of [[0.5, true, "0,5"], [0.5, false, "0.5"], [12, true, "12"], [-1.25, true, "-1,25"],
                                       [null, true, ""], [undefined, false, ""], [0, true, "0"], ["3.5", true, "3,5"]])
    assert.equal(h.numberForEditor(value, comma), shown, `${value} ${comma}`);
});

test("what an editor holds is checked as its description states", () => {
  const item = (edit) => ({ label: " Tag ", edit });
  const text8 = item({ kind: "text", length: 8 });
  for (const [it, text, refusal] of [
    [text8, "TANK 1", null],
    [text8, "ABCDEFGH", null],
    [text8, "ABCDEFGHI", "atMost|Tag|8"],
    [text8, "tank", "onlyChars|Tag|"],
    [text8, "TANK~", "onlyChars|Tag|"],
    [text8, "ÄB", "onlyChars|Tag|"],
    [text8, "@[\\]^_!\"#", "atMost|Tag|8"],
    [text8, "@[\\]^_!#", null],
    [item({ kind: "number" }), "", "notNumber|Tag"],
    [item({ kind: "number" }), "  ", "notNumber|Tag"],
    [item({ kind: "number" }), "1,5", null],  // read by the server, by the page's language
    [item({ kind: "date" }), "31/12/2024", null],
    [item({ kind: "date" }), "", "dateNeeded|Tag"],
    [item({ kind: "date" }), "2024-12-31", "dateNeeded|Tag"],
    [item({ kind: "enum" }), "3", null],
  ]) {
    const got = h.localCheck(it, text, (key, ...args) => `${key}|${args.join("|")}`);
    if (refusal === null) assert.equal(got, null, text);
    else assert.ok(got && got.startsWith(refusal), `${text}: ${got}`);
  }
});

test("what is sent: a number trimmed, a date as the device's quoted text, the rest as typed", () => {
  for (const [kind, text, sent] of [["number", " 1,5 ", "1,5"], ["date", "31.12.2024", "\"31/12/2024\""],
                                    ["text", " TANK ", " TANK "], ["enum", "2", "2"]])
    assert.equal(h.valueToSend({ kind }, text), sent, kind);
});

test("a written value is told with its unit and, where the display rounds, as written", () => {
  const item = { label: " Damping " };
  for (const [r, told] of [[{ text: " 1.50 ", unit: "s" }, "Damping = 1.50 s"],
                           [{ text: "1.50", unit: "s", exact: "1.499" }, "Damping = 1.50 s (= 1.499)"],
                           [{ text: "TANK", unit: "" }, "Damping = TANK"]])
    assert.equal(h.writtenText(item, r), told);
});

test("menus are found at any depth and the pane shown stays where it can", () => {
  const leaf = (name) => ({ kind: "menu", name, label: name, items: [] });
  const root = { kind: "menu", name: "root", label: "", items: [
    { kind: "variable", name: "tag" },
    { kind: "menu", name: "a", label: "A", items: [leaf("a1"), { kind: "variable", name: "a1" }] },
    leaf("b")] };
  for (const [name, found] of [["root", "root"], ["a", "a"], ["a1", "a1"], ["b", "b"], ["tag", null], ["zz", null]])
    assert.equal(h.findMenu(root, name)?.name ?? null, found, name);
  assert.equal(h.findMenu(undefined, "a"), null);
  assert.deepEqual(h.subMenus(root).map((m) => m.name), ["a", "b"]);
  assert.deepEqual(h.menuValues(root).map((m) => m.name), ["tag"]);

  const panes = [{ std: 4, view: "observe" }, { std: 3, view: "tree" }, { std: 5, view: "tree" }];
  assert.deepEqual(h.treePanes(panes).map((p) => p.std), [3, 5]);
  assert.equal(h.observePane(panes).std, 4);
  for (const [chosen, menus, shown] of [[5, { 3: root, 5: root }, 5], [null, { 3: root, 5: root }, 3],
                                        [3, { 5: root }, 5], [4, { 4: root, 5: root }, 4], [3, {}, undefined]])
    assert.equal(h.paneShown(chosen, panes, menus), shown, `${chosen}`);
  const methods = [{ name: "m1", valid: true }, { name: "m2", valid: false }];
  assert.deepEqual(h.methodsShown(methods, false).map((m) => m.name), ["m1"]);
  assert.deepEqual(h.methodsShown(methods, true).map((m) => m.name), ["m1", "m2"]);
});

test("the trend keeps numeric readings of its window, with the loop current where there is one", () => {
  const live = (time, pv, mA) => ({ time, items: [{ name: "pv", value: pv }, { name: "x", value: 7 },
                                                   ...(mA === undefined ? [] : [{ name: "i", unit: "mA", value: mA }])] });
  let pts = [];
  pts = h.trendAdd(pts, live(1000, 1.5, 12));
  pts = h.trendAdd(pts, live(2000, 1.6));
  pts = h.trendAdd(pts, live(3000, "—", 4));  // no value: no point
  pts = h.trendAdd(pts, live(4000, 1.7, null));
  assert.deepEqual(pts, [{ t: 1000, pv: 1.5, mA: 12 }, { t: 2000, pv: 1.6, mA: null }, { t: 4000, pv: 1.7, mA: null }]);
  pts = h.trendAdd(pts, live(1000 + h.TREND_WINDOW_MS, 1.8, 5));  // the first point is just inside the window
  assert.equal(pts.length, 4);
  pts = h.trendAdd(pts, live(2001 + h.TREND_WINDOW_MS, 1.9, 6));
  assert.deepEqual(pts.map((p) => p.t), [4000, 1000 + h.TREND_WINDOW_MS, 2001 + h.TREND_WINDOW_MS]);
  assert.deepEqual(h.trendAdd([], { time: 0, items: [] }), []);
});

test("the trend's axis spans the values, a steady value within a band", () => {
  for (const [values, lo, hi, digits, minSpan] of [[[1, 3], 1, 3, 2], [[100, 100], 99, 101, 2], [[0, 0], -0.005, 0.005, 3],
                                                   [[-50, -50.2], -50.601, -49.599, 2], [[2, 2.05], 2, 2.05, 3],
                                                   [[2.146, 2.1461], 2.09605, 2.19605, 3, 0.1],
                                                   [[1, 3], 1, 3, 2, 0.1], [[500, 500], 450, 550, 1, 100]]) {
    const s = h.trendScale(values, minSpan);
    assert.ok(Math.abs(s.lo - lo) < 1e-9 && Math.abs(s.hi - hi) < 1e-9, `${values}: ${s.lo} ${s.hi}`);
    assert.equal(s.digits, digits, `${values}`);
  }
});

test("the trend shows its window, exports what it shows and waits longer after each failed reconnection", () => {
  const pts = [{ t: 0, pv: 1, mA: 4 }, { t: 30000, pv: 1.5, mA: null }, { t: 90000, pv: 2, mA: 8 }];
  assert.deepEqual(h.trendShown(pts, 60000), pts.slice(1));
  assert.deepEqual(h.trendShown(pts, 90000), pts);
  assert.deepEqual(h.trendShown([], 60000), []);
  assert.equal(h.trendCsv(pts.slice(1), "MEASURED VALUE", "m", "CURRENT"),
               "time,MEASURED VALUE (m),CURRENT (mA)\n1970-01-01T00:00:30.000Z,1.5,\n1970-01-01T00:01:30.000Z,2,8\n");
  assert.equal(h.trendCsv(pts.slice(0, 1), 'LEVEL, "A"', null, null), 'time,"LEVEL, ""A"""\n1970-01-01T00:00:00.000Z,1\n');
  // Where the comma is the decimal sign: ";" between cells, decimal commas, the time's caption in the language.
  assert.equal(h.trendCsv(pts.slice(1), "MESSWERT; A", "m", "STROM", { comma: true, timeLabel: "Zeit" }),
               'Zeit;"MESSWERT; A (m)";STROM (mA)\n1970-01-01T00:00:30.000Z;1,5;\n1970-01-01T00:01:30.000Z;2;8\n');
  assert.deepEqual([0, 1, 2, 4, 5, 6, 40].map(h.reconnectDelay), [1000, 2000, 4000, 16000, 30000, 30000, 30000]);
});

test("a pane reads again the variables it shows: its own and its submenus', not deeper, not methods", () => {
  const v = (name, more = {}) => ({ kind: "variable", name, ...more });
  const menu = { kind: "menu", name: "top", items: [
    v("tag"), { kind: "method", name: "run_me" }, v("gone", { missing: true }),
    { kind: "menu", name: "sub", items: [v("damping"), v("tag"), { kind: "menu", name: "deep", items: [v("hidden")] }] },
  ] };
  assert.deepEqual(h.shownVariables(menu), ["tag", "damping"]);
  assert.deepEqual(h.shownVariables(null), []);
});

test("the home view takes the items the server names", () => {
  const items = [{ name: "pv", value: 2 }, { name: "pct", value: 40 }, { name: "ma", value: 10.4 }];
  assert.deepEqual(h.homeItems({ items, home: { pv: "pv", percent: "pct", current: "ma" } }),
                   { pv: items[0], percent: items[1], current: items[2] });
  assert.deepEqual(h.homeItems({ items, home: { pv: "pv", percent: "pct", current: null } }),
                   { pv: items[0], percent: items[1], current: null });
  assert.equal(h.homeItems({ items }), null);
});

test("times of day in the page's language on the 24-hour clock, the module's own texts in English", () => {
  const zone = process.env.TZ;
  process.env.TZ = "UTC";
  try {
    const t = Date.UTC(2024, 0, 2, 15, 4, 5);
    for (const [lang, shown] of [["en", "15:04:05"], ["kt", "15:04:05"], ["de", "15:04:05"], ["fr", "15:04:05"]])
      assert.equal(h.clockTime(t, lang).replace(/\u202f/g, " "), shown, lang);
    // Without a language, the system's own: a node started in German and one in American English.
    for (const [locale, shown] of [["de_DE.UTF-8", "15:04:05"], ["en_US.UTF-8", "3:04:05 PM"]]) {
      const helpers = new URL("../helpers.js", import.meta.url).href;
      const printed = execFileSync(process.execPath, ["--input-type=module", "-e",
        `import { clockTime } from ${JSON.stringify(helpers)}; process.stdout.write(clockTime(${t}));`],
        { env: { ...process.env, TZ: "UTC", LC_ALL: locale, LANG: locale }, encoding: "utf8", timeout: 30000 });
      assert.equal(printed.replace(/\u202f/g, " "), shown, locale);
    }
    for (const [lang, locale] of [["kt", "en"], ["de", "de"], ["en", "en"], [undefined, undefined]])
      assert.equal(h.timeLocale(lang), locale, String(lang));
  } finally {
    if (zone === undefined) delete process.env.TZ; else process.env.TZ = zone;
  }
});
