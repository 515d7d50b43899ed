// The configurator page: everything it shows comes from the server's API over the module and the device. This
// entry module holds the flows (what is fetched when, and what is drawn from it).
import { state } from "./state.js";
import * as api from "./api.js";
import { LANGS, setTexts, t } from "./words.js";
import { pageLang, localCheck, valueToSend, writtenText, observePane, paneShown, trendSeries, trendAdd, trendShown,
         trendCsv, reconnectDelay, TREND_KEPT_MS } from "./helpers.js";
import { $, say } from "./dom.js";
import { actions, drawIdentity, showConnection, lost, applyWords, drawPanes, drawTree, drawItems, drawMethods,
         drawLiveLabels, drawLiveValues, drawMethod, drawReview, drawHome, drawCompare, drawDownloaded } from "./view.js";
import { drawTrend } from "./trend.js";
import { isUniversal, drawUniversal, drawUniversalLive, inPageLanguage } from "./universal.js";

// ---- header and menus ----------------------------------------------------------------------

async function loadIdentity() {
  const id = await api.identity();
  state.identity = id;
  drawIdentity(id);
  if (isUniversal(id)) drawUniversal(id);
  if (id.token_required && !state.token) say(t("tokenNeeded"), false);
}

// A reload in the background (another client's change, a method's end) that lands while an editor is
// open keeps the rows as they are: Cancel or Send draws them from what it brought.
async function loadMenus({ background = false } = {}) {
  const panes = await api.panes();
  state.offline = panes.offline;
  state.panes = panes.views;
  const shown = state.panes.filter((p) => p.available);
  const menus = await Promise.all(shown.map((p) => api.menu(p.std).catch(() => null)));
  state.menus = {};
  shown.forEach((p, i) => { if (menus[i]) state.menus[p.std] = menus[i]; });
  const observe = observePane(state.panes);
  state.observe = observe && state.menus[observe.std];
  state.pane = paneShown(state.pane, state.panes, state.menus);
  drawPanes();
  drawTree();
  if (!(background && state.editing)) drawItems();
  drawLiveLabels();
  drawMethods(state.offline ? [] : await api.methods());
}

// ---- editing -------------------------------------------------------------------------------

// Send asks the server's check first and shows the review (old → new, with units); Write sends it and says what
// reads back.
async function submitEdit(item, input, tr) {
  const text = String(input.value);
  $("message").hidden = true;
  const refusal = localCheck(item, text, t);
  if (refusal) return say(refusal, false);
  const value = valueToSend(item.edit, text);
  let review;
  try {
    review = await api.check(item.name, value);
  } catch (err) {
    // A refused value stays in its editor, with the reason, to be mended or cancelled.
    return say(err.message, false);
  }
  drawReview(tr, item, review, () => writeValue(item, value));
}

async function writeValue(item, value) {
  let r;
  try {
    r = await api.write(item.name, value);
    const shown = writtenText(item, r);
    say(r.file ? `${t("saved")}: ${shown} — ${r.file}`
               : `${t("written")}: ${shown} — command ${r.command}: ${r.response}`, true);
  } catch (err) {
    say(err.message, false);
    if (state.editing === item.name) {
      const tr = document.querySelector(`#items tr[data-name="${item.name}"]`);
      const editor = tr && tr.querySelector(".editor");
      if (editor) editor.hidden = false;
      return;
    }
  }
  await loadMenus();
  // A saved configuration holds what was saved: nothing is read back from it.
  if (r && !r.file) readBack(item);
}

// After a write, the values it read back: the written variable's row as the device now gives it.
function readBack(item) {
  const tr = document.querySelector(`#items tr[data-name="${item.name}"]`);
  if (!tr) return;
  tr.classList.add("read-back");
  const m = $("message");
  const value = tr.children[1].textContent.trim(), unit = tr.children[2].textContent.trim();
  m.append(document.createElement("br"), `${t("readBack")}: ${item.label.trim()} = ${value}${unit ? " " + unit : ""}`);
}

// ---- live values and trend -----------------------------------------------------------------

function onLive(reading) {
  const live = isUniversal(state.identity) ? inPageLanguage(reading) : reading;
  showConnection(live);
  if (isUniversal(state.identity)) drawUniversalLive(live.items);
  drawLiveValues(live.items);
  drawHome(live);
  const { pv, current } = trendSeries(live);
  if (pv && typeof pv.value === "number") {
    state.trend = trendAdd(state.trend, live, TREND_KEPT_MS);
    state.trendItems = { pv, current };
    // Paused, the trend keeps what it shows; the readings are still kept for when it resumes.
    if (!state.trendPaused) drawShownTrend();
  }
  // A method run from any page, a closed one's included, shows here with its Abort.
  // A page that shows the run says so with each live reading too: a hidden tab's timers may be slowed to
  // once a minute, its live stream is not, and the server ends runs that no page asks after.
  if (live.method === "running" || live.method === "waiting") {
    if ($("wizard").hidden) followMethod().catch(() => {});
    else api.methodPoll().catch(() => {});
  }
  // The count only grows: a reading older than this page's own refresh brings nothing new.
  if (state.changes !== null && live.changes > state.changes) {
    // An open editor is not redrawn under the user's hands: the menus reload once it has closed.
    if (state.editing) return;
    loadIdentity().then(() => loadMenus({ background: true })).catch(() => {});
  }
  state.changes = Math.max(state.changes ?? 0, live.changes);
}

function drawShownTrend() {
  state.trendDrawn = trendShown(state.trend, state.trendWindow);
  const { pv, current } = state.trendItems;
  drawTrend(state.trendDrawn, pv, current, state.observe);
}

// What the trend shows, as CSV: the points drawn, paused or not.
function exportTrend() {
  if (!state.trendItems) return;
  const { pv, current } = state.trendItems;
  const label = (i) => { const m = state.observe && state.observe.items.find((o) => o.name === i.name); return (m ? m.label : i.label).trim(); };
  const csv = trendCsv(state.trendDrawn, label(pv), pv.unit, current ? label(current) : null);
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([csv], { type: "text/csv" }));
  a.download = "trend.csv";
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

// The server gone is a lost connection as well: the stream is closed and opened again after a wait that grows
// with each failed attempt (bounded), never in a tight loop. Once readings come, everything is read anew.
function connectLive(first) {
  const source = api.liveEvents();
  state.live = source;
  source.onmessage = (ev) => {
    state.reconnects = 0;
    const live = JSON.parse(ev.data);
    if (live.connected && state.lostSince) { state.lostSince = null; refresh().catch(() => {}); }
    onLive(live);
    first();
  };
  source.onerror = () => {
    source.close();
    lost(null, "");
    first();
    clearTimeout(state.reconnectTimer);
    state.reconnectTimer = setTimeout(() => connectLive(() => {}), reconnectDelay(state.reconnects++));
  };
}

// Reads every value from the device again; the menus and header are drawn from what it brought.
async function readDevice() {
  const r = await api.refresh();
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
    drawMethod(await api.methodStart(name));
    pollMethod();
  } catch (err) { say(err.message, false); }
}

async function followMethod() {
  const m = await api.methodFollow();
  if (m.phase === "running" || m.phase === "waiting") { drawMethod(m); pollMethod(); }
}

function pollMethod() {
  clearTimeout(state.methodTimer);
  state.methodTimer = setTimeout(async () => {
    try {
      const m = await api.methodPoll();
      drawMethod(m);
      if (m.phase !== "ended") pollMethod();
      else loadMenus({ background: true }).catch(() => {});
    } catch (err) { pollMethod(); }
  }, 300);
}

async function answerMethod(answer) {
  try { drawMethod(await api.methodAnswer(answer)); } catch (err) { say(err.message, false); }
}

// ---- configurations ------------------------------------------------------------------------

// A file chosen on the page is compared with the device; Download writes its differing settings through the
// one write transaction, the comparison standing as the review.
async function compareFile(file) {
  try {
    state.configText = await file.text();
    state.configName = file.name;
    drawCompare(file.name, await api.compare(state.configText));
    $("message").hidden = true;
  } catch (err) { say(err.message, false); }
}

async function downloadFile() {
  try {
    const r = await api.download(state.configText);
    // The menus hold what the device reads back now; the download's own report stays in view.
    await loadMenus({ background: true });
    drawDownloaded(r);
    say(r.complete ? `${t("written")}: ${r.items.filter((i) => i.outcome === "written").length}` : r.why, r.complete);
  } catch (err) { say(err.message, false); }
}

Object.assign(actions, { startMethod, submitEdit, answerMethod, downloadFile });

// ---- start ---------------------------------------------------------------------------------

// The tool's words in a language (null: the server's own); the page's language is the one they came in.
async function loadTexts(lang) {
  const texts = await api.texts(lang);
  setTexts(texts.texts);
  state.lang = texts.lang;
}

async function start() {
  const hash = new URLSearchParams(location.hash.slice(1));
  if (hash.get("token")) { sessionStorage.setItem("ddhost-token", hash.get("token")); history.replaceState(null, "", "/"); }
  state.token = sessionStorage.getItem("ddhost-token");
  // The address carries the language, so that a bookmark opens the page as it was; without one the page
  // speaks the language the server was started with.
  await loadTexts(pageLang(new URLSearchParams(location.search).get("lang"), LANGS));
  $("lang").value = state.lang;
  $("lang").addEventListener("change", async () => {
    await loadTexts($("lang").value); history.replaceState(null, "", `/?lang=${state.lang}`);
    applyWords(); await loadIdentity(); await loadMenus();
  });
  $("show-invalid").addEventListener("change", () => { state.showInvalid = $("show-invalid").checked; loadMenus(); });
  $("wizard-abort").addEventListener("click", async () => {
    try { drawMethod(await api.methodAbort()); } catch (err) { say(err.message, false); }
  });
  $("wizard-close").addEventListener("click", () => { $("wizard").hidden = true; });
  $("refresh").addEventListener("click", () => refresh().catch((err) => say(err.message, false)));
  $("trend-pause").addEventListener("click", () => {
    state.trendPaused = !state.trendPaused;
    $("trend-pause").classList.toggle("paused", state.trendPaused);
    $("trend-pause").textContent = state.trendPaused ? t("trend.resume") : t("trend.pause");
    if (!state.trendPaused && state.trendItems) drawShownTrend();
  });
  $("trend-window").addEventListener("change", () => {
    state.trendWindow = Number($("trend-window").value) * 60000;
    if (state.trendItems) drawShownTrend();
  });
  $("trend-export").addEventListener("click", exportTrend);
  $("config-file").addEventListener("change", () => { const f = $("config-file").files[0]; if (f) compareFile(f); });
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
