// The configurator page: everything it shows comes from the server's API over the module and the device. This
// entry module holds the flows (what is fetched when, and what is drawn from it).
import { state } from "./state.js";
import * as api from "./api.js";
import { LANGS, setTexts, t } from "./words.js";
import { pageLang, localCheck, valueToSend, writtenText, observePane, paneShown, trendSeries, trendAdd }
  from "./helpers.js";
import { $, say } from "./dom.js";
import { actions, drawIdentity, showConnection, lost, applyWords, drawPanes, drawTree, drawItems, drawMethods,
         drawLiveLabels, drawLiveValues, drawMethod } from "./view.js";
import { drawTrend } from "./trend.js";
import { isUniversal, drawUniversal, drawUniversalLive } from "./universal.js";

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

async function submitEdit(item, input) {
  const text = String(input.value);
  const refusal = localCheck(item, text, t);
  if (refusal) return say(refusal, false);
  try {
    const r = await api.write(item.name, valueToSend(item.edit, text));
    const value = writtenText(item, r);
    say(r.file ? `${t("saved")}: ${value} — ${r.file}`
               : `${t("written")}: ${value} — command ${r.command}: ${r.response}`, true);
  } catch (err) {
    // A refused value stays in its editor, with the reason, to be mended or cancelled.
    say(err.message, false);
    if (state.editing === item.name) return;
  }
  await loadMenus();
}

// ---- live values and trend -----------------------------------------------------------------

function onLive(live) {
  showConnection(live);
  if (isUniversal(state.identity)) drawUniversalLive(live.items);
  drawLiveValues(live.items);
  const { pv, current } = trendSeries(live);
  if (pv && typeof pv.value === "number") {
    state.trend = trendAdd(state.trend, live);
    drawTrend(state.trend, pv, current, state.observe);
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

// The server gone is a lost connection as well; once it answers again, everything is read anew.
function connectLive(first) {
  const source = api.liveEvents();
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

Object.assign(actions, { startMethod, submitEdit, answerMethod });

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
