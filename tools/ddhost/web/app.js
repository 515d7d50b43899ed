// The configurator page: everything it shows comes from the server's API over the module and the device.
"use strict";

const WORDS = {
  en: { tag: "Tag", status: "Device status", lang: "Language", invalid: "show unavailable items", methods: "Methods",
        online: "online", offline: "no connection", fine: "no status bit set", edit: "Edit", send: "Send",
        cancel: "Cancel", ro: "read only", wo: "write only", unavailable: "unavailable", abort: "Abort",
        close: "Close", ok: "OK", running: "running…", written: "Written", range: "range", chars: "characters",
        run: "Run", tokenNeeded: "This server wants its token: open the address printed by ddhost serve.",
        needsDevice: "needs a device", file: "saved configuration", saved: "Saved", refresh: "Refresh",
        lostSince: "no connection since" },
  de: { tag: "Messstellenname", status: "Gerätestatus", lang: "Sprache", invalid: "nicht verfügbare zeigen",
        methods: "Methoden", online: "verbunden", offline: "keine Verbindung", fine: "kein Statusbit gesetzt",
        edit: "Ändern", send: "Senden", cancel: "Abbrechen", ro: "nur lesen", wo: "nur schreiben",
        unavailable: "nicht verfügbar", abort: "Abbruch", close: "Schließen", ok: "OK", running: "läuft…",
        written: "Geschrieben", range: "Bereich", chars: "Zeichen", run: "Starten",
        tokenNeeded: "Dieser Server verlangt sein Token: die von ddhost serve ausgegebene Adresse öffnen.",
        needsDevice: "braucht ein Gerät", file: "gespeicherte Konfiguration", saved: "Gespeichert",
        refresh: "Aktualisieren", lostSince: "keine Verbindung seit" },
  fr: { tag: "Repère", status: "État de l'appareil", lang: "Langue", invalid: "montrer les éléments indisponibles",
        methods: "Méthodes", online: "connecté", offline: "pas de connexion", fine: "aucun bit d'état",
        edit: "Modifier", send: "Envoyer", cancel: "Annuler", ro: "lecture seule", wo: "écriture seule",
        unavailable: "indisponible", abort: "Abandon", close: "Fermer", ok: "OK", running: "en cours…",
        written: "Écrit", range: "plage", chars: "caractères", run: "Lancer",
        tokenNeeded: "Ce serveur exige son jeton : ouvrir l'adresse affichée par ddhost serve.",
        needsDevice: "exige un appareil", file: "configuration enregistrée", saved: "Enregistré",
        refresh: "Actualiser", lostSince: "pas de connexion depuis" },
};
// The panes are the server's views of the module's standard menus (/api/panes): the trees, diagnosis and
// simulation as panes, the observe menu as the live panel.
const state = { lang: "en", pane: null, panes: [], offline: false, menu: null, menus: {}, identity: null,
                changes: null, trend: [], editing: null, showInvalid: false, methodTimer: null, token: null };

const $ = (id) => document.getElementById(id);
const words = () => WORDS[state.lang] || WORDS.en;
const el = (tag, props = {}, ...kids) => {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === "class") e.className = v; else if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
    else if (v !== undefined && v !== null) e.setAttribute(k, v);
  }
  for (const kid of kids) if (kid !== null && kid !== undefined) e.append(kid);
  return e;
};

async function api(path, form) {
  const init = form ? { method: "POST", body: new URLSearchParams(form),
                        headers: state.token ? { "X-Ddhost-Token": state.token } : {} } : {};
  const res = await fetch(path, init);
  const body = await res.json().catch(() => ({ error: `HTTP ${res.status}` }));
  if (!res.ok) throw Object.assign(new Error(body.error || `HTTP ${res.status}`), { status: res.status, body });
  return body;
}
const withLang = (path) => `${path}${path.includes("?") ? "&" : "?"}lang=${state.lang}`;

function say(text, ok) {
  const m = $("message");
  m.hidden = false; m.textContent = text; m.className = `message ${ok ? "ok" : "error"}`;
}

// ---- header --------------------------------------------------------------------------------

async function loadIdentity() {
  const id = await api(withLang("/api/identity"));
  state.identity = id;
  const item = (name) => id.items.find((i) => i.name === name);
  const tag = item("tag");
  $("device-name").textContent = id.device_name;
  $("maker").textContent = id.manufacturer;
  $("tag").textContent = tag ? tag.text.trim() : "";
  $("tag-label").textContent = tag ? tag.label : words().tag;
  document.title = `${id.device_name} — ${tag ? tag.text.trim() : ""}`;
  if (id.token_required && !state.token) say(words().tokenNeeded, false);
}

function showConnection(live) {
  const c = $("conn");
  if (state.offline) {
    c.textContent = `${words().file}: ${state.identity.url.replace(/^file:/, "")}`;
    c.className = "conn file";
    $("status").replaceChildren(el("li", { class: "fine" }, words().needsDevice));
    return;
  }
  // Values shown while the device does not answer are what it held then: greyed, and the header says since when.
  if (live.connected) c.textContent = words().online;
  else lost(live.lost_since, live.error);
  c.className = `conn ${live.connected ? "online" : "offline"}`;
  document.body.classList.toggle("stale", !live.connected);
  const list = $("status");
  list.replaceChildren(...(live.status.length ? live.status.map((s) => el("li", { class: "set" }, s))
                                               : [el("li", { class: "fine" }, words().fine)]));
}

// ---- menus ---------------------------------------------------------------------------------

const treePanes = () => state.panes.filter((p) => p.view !== "observe");

// A reload in the background (another client's change, a method's end) that lands while an editor is
// open keeps the rows as they are: Cancel or Send draws them from what it brought.
async function loadMenus({ background = false } = {}) {
  const panes = await api(withLang("/api/panes"));
  state.offline = panes.offline;
  state.panes = panes.views;
  const shown = state.panes.filter((p) => p.available);
  const menus = await Promise.all(shown.map((p) => api(withLang(`/api/menu/${p.std}`)).catch(() => null)));
  state.menus = {};
  shown.forEach((p, i) => { if (menus[i]) state.menus[p.std] = menus[i]; });
  const observe = state.panes.find((p) => p.view === "observe");
  state.observe = observe && state.menus[observe.std];
  if (!state.menus[state.pane]) state.pane = (treePanes().find((p) => state.menus[p.std]) || {}).std;
  drawPanes();
  drawTree();
  if (!(background && state.editing)) drawItems();
  drawLiveLabels();
  if (state.offline) {
    $("methods").replaceChildren(el("li", { class: "needs-device" }, words().needsDevice));
    return;
  }
  const methods = await api(withLang("/api/methods"));
  $("methods").replaceChildren(...methods.filter((m) => m.valid || state.showInvalid).map((m) =>
    el("li", {}, el("button", { "data-method": m.name, onclick: () => startMethod(m.name),
                                ...(m.valid ? {} : { disabled: "" }) }, m.label.trim()))));
}

// A pane that needs a device is shown, disabled, saying so.
function drawPanes() {
  $("panes").replaceChildren(...treePanes().filter((p) => state.menus[p.std] || !p.available).map((p) => p.available
    ? el("button", { class: p.std === state.pane ? "active" : "", "data-std": p.std,
                     onclick: () => { state.pane = p.std; state.menu = null; drawPanes(); drawTree(); drawItems(); } },
         state.menus[p.std].label.trim())
    : el("button", { "data-std": p.std, disabled: "", title: words().needsDevice },
         `${p.label.trim()} (${words().needsDevice})`)));
}

function findMenu(node, name) {
  if (node.kind !== "menu") return null;
  if (node.name === name) return node;
  for (const i of node.items) { const f = findMenu(i, name); if (f) return f; }
  return null;
}

function drawTree() {
  const root = state.menus[state.pane];
  if (!root) return;
  if (!state.menu || !findMenu(root, state.menu)) state.menu = root.name;
  const branch = (menu) => el("li", {},
    el("a", { class: menu.name === state.menu ? "active" : "", "data-menu": menu.name,
              onclick: () => { state.menu = menu.name; state.editing = null; drawTree(); drawItems(); } },
       menu.label.trim() || menu.name),
    ...(menu.items.some((i) => i.kind === "menu") ? [el("ul", {}, ...menu.items.filter((i) => i.kind === "menu").map(branch))] : []));
  $("tree").replaceChildren(el("ul", {}, branch(root)));
}

function drawItems() {
  const root = state.menus[state.pane];
  const menu = root && findMenu(root, state.menu);
  if (!menu) return;
  state.editing = null;  // the rows are drawn anew, without an editor
  $("menu-title").textContent = menu.label.trim();
  const blocks = [];
  const table = (items) => el("table", { class: "values" }, ...items.map(row));
  const direct = menu.items.filter((i) => i.kind !== "menu");
  if (direct.length) blocks.push(table(direct));
  for (const sub of menu.items.filter((i) => i.kind === "menu")) {
    blocks.push(el("h4", { class: "group" }, sub.label.trim()));
    const values = sub.items.filter((i) => i.kind !== "menu");
    if (values.length) blocks.push(table(values));
    const deeper = sub.items.filter((i) => i.kind === "menu");
    if (deeper.length) blocks.push(el("div", { class: "submenus" }, ...deeper.map((d) =>
      el("a", { onclick: () => { state.menu = d.name; drawTree(); drawItems(); } }, d.label.trim()))));
  }
  $("items").replaceChildren(...blocks);
}

function row(item) {
  if (item.kind === "method")
    return el("tr", { "data-name": item.name }, el("td", { class: "label" }, item.label.trim()), el("td"), el("td"),
              el("td", { class: "mark" }, state.offline
                ? el("span", { class: "ro" }, words().needsDevice)
                : el("button", { class: "edit", onclick: () => startMethod(item.name) }, words().run)));
  if (item.missing) return el("tr");
  if (!item.valid && !state.showInvalid) return el("tr", { hidden: "" });
  const w = words();
  const tr = el("tr", { "data-name": item.name, class: item.valid ? "" : "invalid" },
    el("td", { class: "label" }, item.label.trim()),
    el("td", { class: "value" }, item.text),
    el("td", { class: "unit" }, item.unit || ""));
  let mark;
  if (!item.valid) mark = el("span", { class: "ro" }, w.unavailable);
  else if (item.edit) mark = el("button", { class: "edit", onclick: () => openEditor(tr, item) }, w.edit);
  else mark = el("span", { class: "ro" }, item.write_only ? w.wo : w.ro);
  tr.append(el("td", { class: "mark" }, mark));
  return tr;
}

// ---- editing -------------------------------------------------------------------------------

function openEditor(tr, item) {
  const w = words();
  const e = item.edit;
  let input, hint = "";
  if (e.kind === "enum") {
    input = el("select", { name: "value" }, ...e.options.map((o) =>
      el("option", { value: o.value, ...(o.value === item.value ? { selected: "" } : {}) }, o.text.trim())));
  } else if (e.kind === "number") {
    // A text field: a number field drops what it cannot read (a decimal comma in an English browser), and the
    // server reads the number by the page's language.
    const shown = item.value === null || item.value === undefined ? "" : String(item.value);
    input = el("input", { name: "value", type: "text", inputmode: e.integer ? "numeric" : "decimal",
                          value: e.decimal_comma ? shown.replace(".", ",") : shown });
    if (e.min !== undefined && e.max !== undefined) hint = `${w.range} ${e.min} … ${e.max}`;
  } else if (e.kind === "date") {
    input = el("input", { name: "value", type: "date", min: e.min, max: e.max, value: isoDate(item.plain) });
  } else {
    input = el("input", { name: "value", type: "text", maxlength: e.length, value: (item.value ?? "").trimEnd() });
    input.addEventListener("input", () => { input.value = input.value.toUpperCase(); });
    hint = `≤ ${e.length} ${w.chars}, A–Z 0–9 @ [ \\ ] ^ _ ! # % & ( ) * + , - . / : ; < = > ?`;
  }
  const cell = tr.children[1];
  state.editing = item.name;
  tr.classList.add("editing");
  tr.querySelector("button.edit").hidden = true;
  const send = el("button", { class: "send", onclick: () => submitEdit(item, input) }, w.send);
  const cancel = el("button", { onclick: () => drawItems() }, w.cancel);
  cell.replaceChildren(el("div", { class: "editor" }, input, send, cancel, hint ? el("span", { class: "hint" }, hint) : null));
  input.focus();
}

// The device's dates are DD/MM/YYYY; a date input speaks YYYY-MM-DD.
const isoDate = (text) => { const m = /^(\d\d)\/(\d\d)\/(\d{4})$/.exec((text || "").trim()); return m ? `${m[3]}-${m[2]}-${m[1]}` : ""; };
const deviceDate = (iso) => iso.split("-").reverse().join("/");

// The page checks what the server's editor description states (length, characters); numbers are read and
// checked by the server alone, by the page's language, so that the page and the command line read them alike.
function localCheck(item, text) {
  const e = item.edit;
  if (e.kind === "date" && !/^\d{4}-\d\d-\d\d$/.test(text)) return `${item.label.trim()}: a date is needed`;
  if (e.kind === "number" && text.trim() === "") return `${item.label.trim()}: not a number`;
  if (e.kind === "text") {
    if (text.length > e.length) return `${item.label.trim()}: at most ${e.length} characters`;
    if (!/^[ -_]*$/.test(text)) return `${item.label.trim()}: only A–Z, digits, space and @[\\]^_!"#$%&'()*+,-./:;<=>?`;
  }
  return null;
}

async function submitEdit(item, input) {
  let text = String(input.value);
  const refusal = localCheck(item, text);
  if (refusal) return say(refusal, false);
  if (item.edit.kind === "number") text = text.trim();
  if (item.edit.kind === "date") text = `"${deviceDate(text)}"`;  // the server takes a date as a quoted text
  try {
    const r = await api(withLang("/api/write"), { name: item.name, value: text });
    // The display format may round: the value as written stands beside it.
    const value = `${item.label.trim()} = ${r.text.trim()}${r.unit ? " " + r.unit : ""}${r.exact ? ` (= ${r.exact})` : ""}`;
    say(r.file ? `${words().saved}: ${value} — ${r.file}`
               : `${words().written}: ${value} — command ${r.command}: ${r.response}`, true);
  } catch (err) {
    // A refused value stays in its editor, with the reason, to be mended or cancelled.
    say(err.message, false);
    if (state.editing === item.name) return;
  }
  await loadMenus();
}

// ---- live values and trend -----------------------------------------------------------------

function drawLiveLabels() {
  const observe = state.panes.find((p) => p.view === "observe");
  $("live").classList.toggle("needs-device", Boolean(observe && !observe.available));
  if (observe && !observe.available) {
    $("live-title").textContent = observe.label.trim();
    $("live-values").replaceChildren(el("tr", {}, el("td", { class: "needs-device" }, words().needsDevice)));
    return;
  }
  if (!state.observe) return;
  $("live-title").textContent = state.observe.label.trim();
  const vars = state.observe.items.filter((i) => i.kind === "variable");
  $("live-values").replaceChildren(...vars.map((v) => el("tr", { "data-name": v.name },
    el("td", { class: "label" }, v.label.trim()), el("td", { class: "value" }, v.text), el("td", { class: "unit" }, v.unit || ""))));
}

// The trend follows the observe menu's first value (the primary value) and the loop current (the item in mA).
function trendSeries(live) {
  const first = live.items[0];
  const current = live.items.find((i) => i.unit === "mA");
  return { pv: first, current };
}

function onLive(live) {
  showConnection(live);
  for (const item of live.items) {
    const tr = document.querySelector(`#live-values tr[data-name="${item.name}"]`);
    if (tr && item.text !== undefined) { tr.children[1].textContent = item.text; tr.children[2].textContent = item.unit || ""; }
  }
  const { pv, current } = trendSeries(live);
  if (pv && typeof pv.value === "number") {
    state.trend.push({ t: live.time, pv: pv.value, mA: current && typeof current.value === "number" ? current.value : null });
    const cut = live.time - 5 * 60 * 1000;
    while (state.trend.length && state.trend[0].t < cut) state.trend.shift();
    drawTrend(pv, current);
  }
  // A method run from any page, a closed one's included, shows here with its Abort.
  // A page that shows the run says so with each live reading too: a hidden tab's timers may be slowed to
  // once a minute, its live stream is not, and the server ends runs that no page asks after.
  if (live.method === "running" || live.method === "waiting") {
    if ($("wizard").hidden) followMethod().catch(() => {});
    else api("/api/method").catch(() => {});
  }
  // The count only grows: a reading older than this page's own refresh brings nothing new.
  if (state.changes !== null && live.changes > state.changes) {
    // An open editor is not redrawn under the user's hands: the menus reload once it has closed.
    if (state.editing) return;
    loadIdentity().then(() => loadMenus({ background: true })).catch(() => {});
  }
  state.changes = Math.max(state.changes ?? 0, live.changes);
}

function drawTrend(pv, current) {
  const svg = $("trend");
  const W = 320, H = 190, L = 40, R = 36, T = 10, B = 24;
  const pts = state.trend;
  const t0 = pts[0].t, t1 = Math.max(pts[pts.length - 1].t, t0 + 60000);
  const pvs = pts.map((p) => p.pv);
  let lo = Math.min(...pvs), hi = Math.max(...pvs);
  // A steady value gets a band around it, so that the axis labels differ.
  const span = Math.max(0.02 * Math.abs((lo + hi) / 2), 0.01);
  if (hi - lo < span) { const mid = (lo + hi) / 2; lo = mid - span / 2; hi = mid + span / 2; }
  const x = (t) => L + (t - t0) / (t1 - t0) * (W - L - R);
  const y = (v, a, b) => T + (1 - (v - a) / (b - a)) * (H - T - B);
  const ns = "http://www.w3.org/2000/svg";
  const mk = (tag, attrs, text) => { const e = document.createElementNS(ns, tag);
    for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v); if (text !== undefined) e.textContent = text; return e; };
  const kids = [mk("rect", { x: L, y: T, width: W - L - R, height: H - T - B, fill: "none", stroke: "#d5dbe2" })];
  for (const f of [0, 0.5, 1]) {
    const v = lo + f * (hi - lo), yy = y(v, lo, hi);
    kids.push(mk("line", { x1: L, x2: W - R, y1: yy, y2: yy, stroke: "#eef1f4" }));
    kids.push(mk("text", { x: L - 4, y: yy + 4, "text-anchor": "end", "font-size": 10, fill: "#0b5cad" }, v.toFixed(hi - lo < 0.1 ? 3 : 2)));
    const mA = 4 + f * 16;
    kids.push(mk("text", { x: W - R + 4, y: y(mA, 4, 20) + 4, "font-size": 10, fill: "#a15c00" }, mA.toFixed(0)));
  }
  kids.push(mk("text", { x: L, y: H - 6, "font-size": 10, fill: "#5d6b7a" }, new Date(t0).toLocaleTimeString()));
  kids.push(mk("text", { x: W - R, y: H - 6, "font-size": 10, fill: "#5d6b7a", "text-anchor": "end" }, new Date(t1).toLocaleTimeString()));
  kids.push(mk("polyline", { id: "trend-pv", fill: "none", stroke: "#0b5cad", "stroke-width": 2,
                             points: pts.map((p) => `${x(p.t).toFixed(1)},${y(p.pv, lo, hi).toFixed(1)}`).join(" ") }));
  const withCurrent = pts.filter((p) => p.mA !== null);
  kids.push(mk("polyline", { id: "trend-current", fill: "none", stroke: "#a15c00", "stroke-width": 1.5,
                             points: withCurrent.map((p) => `${x(p.t).toFixed(1)},${y(p.mA, 4, 20).toFixed(1)}`).join(" ") }));
  svg.replaceChildren(...kids);
  svg.dataset.points = String(pts.length);
  const label = (i) => { const m = state.observe && state.observe.items.find((o) => o.name === i.name); return (m ? m.label : i.label).trim(); };
  $("trend-legend").replaceChildren(el("span", { style: "--c:#0b5cad" }, `${label(pv)} (${pv.unit || ""})`),
    ...(current ? [el("span", { style: "--c:#a15c00" }, `${label(current)} (mA)`)] : []));
}

function lost(since, why) {
  state.lostSince = state.lostSince || since || Date.now();
  const when = new Date(state.lostSince).toLocaleTimeString(state.lang === "kt" ? "en" : state.lang);
  $("conn").textContent = `${words().lostSince} ${when}${why ? ": " + why : ""}`;
  $("conn").className = "conn offline";
  document.body.classList.add("stale");
}

// The server gone is a lost connection as well; once it answers again, everything is read anew.
function connectLive(first) {
  const source = new EventSource("/api/live");
  source.onmessage = (ev) => {
    const live = JSON.parse(ev.data);
    if (live.connected && state.lostSince) { state.lostSince = null; refresh().catch(() => {}); }
    onLive(live);
    first();
  };
  source.onerror = () => { lost(null, ""); first(); };
}

// Reads every value from the device again; the menus and header are drawn from what it brought.
async function readDevice() {
  const r = await api("/api/refresh");
  state.changes = r.changes;  // the server's count (a restarted server counts from 0 again)
}

async function refresh() {
  await readDevice();
  await loadIdentity();
  await loadMenus({ background: true });
}

// ---- methods -------------------------------------------------------------------------------

async function startMethod(name) {
  try {
    drawMethod(await api(withLang("/api/method/start"), { name }));
    pollMethod();
  } catch (err) { say(err.message, false); }
}

async function followMethod() {
  const m = await api(withLang("/api/method"));
  if (m.phase === "running" || m.phase === "waiting") { drawMethod(m); pollMethod(); }
}

function pollMethod() {
  clearTimeout(state.methodTimer);
  state.methodTimer = setTimeout(async () => {
    try {
      const m = await api("/api/method");
      drawMethod(m);
      if (m.phase !== "ended") pollMethod();
      else loadMenus({ background: true }).catch(() => {});
    } catch (err) { pollMethod(); }
  }, 300);
}

async function answerMethod(answer) {
  try { drawMethod(await api("/api/method/answer", { answer: String(answer) })); } catch (err) { say(err.message, false); }
}

function drawMethod(m) {
  const w = words();
  $("wizard").hidden = false;
  $("wizard-title").textContent = m.label.trim();
  const p = m.prompt;
  $("wizard-prompt").textContent = p ? p.text : (m.phase === "ended" ? "" : w.running);
  const box = $("wizard-input");
  const key = `${m.step}`;
  if (box.dataset.step !== key) {
    box.dataset.step = key;
    const kids = [];
    if (p && p.kind === "select") p.options.forEach((o, i) => kids.push(el("button", { class: "choice", onclick: () => answerMethod(i) }, o.trim())));
    if (p && p.kind === "acknowledge") kids.push(el("button", { class: "choice", onclick: () => answerMethod("ok") }, w.ok));
    if (p && p.kind === "edit") {
      const input = el("input", { name: "value", value: p.value ?? "", "aria-label": p.label });
      kids.push(el("label", {}, `${p.label.trim()} `, input), el("button", { class: "choice", onclick: () => answerMethod(input.value) }, w.ok));
    }
    box.replaceChildren(...kids);
  }
  $("wizard-log").replaceChildren(...m.log.map((l) => el("li", {}, l)));
  const ended = m.phase === "ended";
  $("wizard-end").hidden = !ended;
  $("wizard-end").textContent = m.end || "";
  $("wizard-abort").hidden = ended;
  $("wizard-close").hidden = !ended;
}

// ---- start ---------------------------------------------------------------------------------

function applyWords() {
  const w = words();
  $("status-caption").textContent = w.status;
  $("lang-caption").textContent = w.lang;
  $("invalid-caption").textContent = w.invalid;
  $("methods-caption").textContent = w.methods;
  $("wizard-abort").textContent = w.abort;
  $("wizard-close").textContent = w.close;
  $("refresh").textContent = w.refresh;
  document.documentElement.lang = state.lang;
}

async function start() {
  const hash = new URLSearchParams(location.hash.slice(1));
  if (hash.get("token")) { sessionStorage.setItem("ddhost-token", hash.get("token")); history.replaceState(null, "", "/"); }
  state.token = sessionStorage.getItem("ddhost-token");
  // The address carries the language, so that a bookmark opens the page as it was.
  state.lang = new URLSearchParams(location.search).get("lang") || "en";
  if (!WORDS[state.lang] && state.lang !== "kt") state.lang = "en";
  $("lang").value = state.lang;
  $("lang").addEventListener("change", async () => {
    state.lang = $("lang").value; history.replaceState(null, "", `/?lang=${state.lang}`);
    applyWords(); await loadIdentity(); await loadMenus();
  });
  $("show-invalid").addEventListener("change", () => { state.showInvalid = $("show-invalid").checked; loadMenus(); });
  $("wizard-abort").addEventListener("click", async () => {
    try { drawMethod(await api("/api/method/abort", {})); } catch (err) { say(err.message, false); }
  });
  $("wizard-close").addEventListener("click", () => { $("wizard").hidden = true; });
  $("refresh").addEventListener("click", () => refresh().catch((err) => say(err.message, false)));
  applyWords();
  // What the device holds now, not what the server read when it started (a running method keeps its values).
  await readDevice().catch(() => {});
  await loadIdentity();
  await loadMenus();
  if (!state.offline) await followMethod().catch(() => {});
  // A saved configuration has no live values; the header says what is open. The page is ready with its first
  // live reading.
  if (state.offline) showConnection({}); else await new Promise((resolve) => connectLive(resolve));
  document.body.dataset.ready = "1";
}

start().catch((err) => say(err.message, false));
