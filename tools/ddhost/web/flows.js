// The page's flows: what is fetched when, what the store keeps of it and what is drawn from it. The views are
// bound here to the handlers of what a click starts at the server; the live stream's and the method's timers
// are the flows' own.
import { setTexts, t } from "./words.js";
import { localCheck, valueToSend, writtenText, trendSeries, trendCsv, reconnectDelay, findMenu, shownVariables,
         READ_EVERY_MS, writesDecimalComma } from "./helpers.js";
import { $, say } from "./dom.js";
import { drawTrend } from "./trend.js";
import { isUniversal, drawUniversal, drawUniversalLive, inPageLanguage } from "./universal.js";
import { drawConform } from "./conform.js";

// store: createStore(); api: createApi(store.state); bindView(handlers): the views bound to the flows' handlers.
export function createFlows(store, api, bindView) {
  const state = store.state;
  const view = bindView({ startMethod, submitEdit, answerMethod, downloadFile, openLock: () => view.showLock() });
  let methodTimer = null, conformTimer = null, conformShown = null, reconnects = 0, reconnectTimer = null, reading = false;

  // ---- header and menus --------------------------------------------------------------------

  async function loadIdentity() {
    const id = await api.identity();
    store.identity(id);
    view.drawIdentity(id);
    if (isUniversal(id)) drawUniversal(id, startConform);
    if (id.token_required && !state.token) say(t("tokenNeeded"), false);
  }

  // A reload in the background (another client's change, a method's end) that lands while an editor is
  // open keeps the rows as they are: Cancel or Send draws them from what it brought.
  async function loadMenus({ background = false } = {}) {
    const panes = await api.panes();
    const shown = panes.views.filter((p) => p.available);
    const fetched = await Promise.all(shown.map((p) => api.menu(p.std).catch(() => null)));
    const menus = {};
    shown.forEach((p, i) => { if (fetched[i]) menus[p.std] = fetched[i]; });
    store.menusLoaded(panes.offline, panes.views, menus);
    view.drawPanes();
    view.drawTree();
    if (!(background && state.editing)) {
      store.editorClosed();
      view.drawItems();
    }
    view.drawLiveLabels();
    view.drawMethods(state.offline ? [] : await api.methods());
  }

  // ---- editing -----------------------------------------------------------------------------

  // Send asks the server's check first and shows the review (old → new, with units); Write sends it and says
  // what reads back.
  // Each Send is a new entry: an answer that comes back after a newer Send (or after the entry changed) is
  // dropped, so that the one review left is the newest entry's and its Write writes that value.
  async function submitEdit(item, input, tr) {
    const text = String(input.value);
    const asked = String(Number(tr.dataset.asked || 0) + 1);
    tr.dataset.asked = asked;
    const current = () => tr.dataset.asked === asked && String(input.value) === text;
    $("message").hidden = true;
    tr.querySelectorAll(".review").forEach((old) => old.remove());
    const refusal = localCheck(item, text, t);
    if (refusal) return say(refusal, false);
    const value = valueToSend(item.edit, text);
    let review;
    try {
      review = await api.check(item.name, value);
    } catch (err) {
      // A refused value stays in its editor, with the reason, to be mended or cancelled.
      if (current()) say(err.message, false);
      return;
    }
    if (current()) view.drawReview(tr, item, review, () => writeValue(item, value));
  }

  async function writeValue(item, value) {
    let r;
    try {
      r = await api.write(item.name, value);
      const shown = writtenText(item, r);
      say(r.file ? `${t("saved")}: ${shown} — ${r.file}`
                 : `${t("written")}: ${shown} — ${t("method.response", r.command, r.response)}`, true);
    } catch (err) {
      say(err.message, false);
      if (state.editing === item.name) {
        const tr = document.querySelector(`#items tr[data-name="${item.name}"]`);
        const editor = tr && tr.querySelector(".editor");
        if (editor) editor.hidden = false;
        return;
      }
    }
    // A write reads everything back: the values shown are as fresh as it.
    if (r && !r.file) store.valuesRead(Date.now());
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

  // ---- live values and trend ---------------------------------------------------------------

  function onLive(reading) {
    const live = isUniversal(state.identity) ? inPageLanguage(reading) : reading;
    if (!state.offline && !live.connected) store.connectionLost(live.lost_since);
    view.showConnection(live);
    view.drawLiveReadAt(live.connected ? live.time : null);
    store.configChanged(Boolean(live.config_changed));
    if (isUniversal(state.identity)) drawUniversalLive(live.items);
    view.drawLiveValues(live.items);
    view.drawHome(live);
    const { pv, current } = trendSeries(live);
    if (pv && typeof pv.value === "number") {
      store.trendReading(live, { pv, current });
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
    // An open editor is not redrawn under the user's hands: the menus reload once it has closed.
    if (state.changes !== null && live.changes > state.changes && !state.editing) {
      // The server read everything again (a change seen, another page's write): the values are that fresh.
      store.valuesRead(Date.now());
      loadIdentity().then(() => loadMenus({ background: true })).catch(() => {});
    }
    if (!state.editing) store.changesSeen(live.changes);
    keepFresh();
  }

  // While the configuration-changed bit is on, another host's change raises nothing: the values the open menu
  // shows are read again every READ_EVERY_MS (only those, never the whole device). Not under an open editor nor
  // while a method runs; the line under the menu's title says when they were read and marks them old.
  function keepFresh() {
    const every = state.configChanged && !state.offline ? READ_EVERY_MS : 0;
    view.drawReadAt(state.readAt, every, Date.now());
    if (!every || reading || state.editing || !$("wizard").hidden || Date.now() - state.readAt < every) return;
    const names = shownVariables(findMenu(state.menus[state.pane], state.menu));
    if (!names.length) return;
    reading = true;
    api.read(names)
      .then(() => { store.valuesRead(Date.now()); return loadMenus({ background: true }); })
      .catch(() => {})
      .finally(() => { reading = false; view.drawReadAt(state.readAt, every, Date.now()); });
  }

  function drawShownTrend() {
    const { pv, current } = state.trendItems;
    drawTrend(state.trendDrawn, pv, current, state.observe, state.lang);
  }

  function pauseTrend() {
    store.trendPaused(!state.trendPaused);
    $("trend-pause").classList.toggle("paused", state.trendPaused);
    $("trend-pause").textContent = state.trendPaused ? t("trend.resume") : t("trend.pause");
    if (!state.trendPaused && state.trendItems) drawShownTrend();
  }

  function chooseTrendWindow(minutes) {
    store.trendWindow(minutes * 60000);
    if (state.trendItems) drawShownTrend();
  }

  // What the trend shows, as CSV: the points drawn, paused or not.
  function exportTrend() {
    if (!state.trendItems) return;
    const { pv, current } = state.trendItems;
    const label = (i) => { const m = state.observe && state.observe.items.find((o) => o.name === i.name); return (m ? m.label : i.label).trim(); };
    const csv = trendCsv(state.trendDrawn, label(pv), pv.unit, current ? label(current) : null,
                         { comma: writesDecimalComma(state.lang), timeLabel: t("trend.time") });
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
    source.onmessage = (ev) => {
      reconnects = 0;
      const reading = JSON.parse(ev.data);
      if (reading.connected && state.lostSince) { store.connectionBack(); refresh().catch(() => {}); }
      onLive(reading);
      first();
    };
    source.onerror = () => {
      source.close();
      store.connectionLost(null);
      view.lost("");
      first();
      clearTimeout(reconnectTimer);
      reconnectTimer = setTimeout(() => connectLive(() => {}), reconnectDelay(reconnects++));
    };
  }

  // Reads every value from the device again; the menus and header are drawn from what it brought.
  async function readDevice() {
    const r = await api.refresh();
    store.changesCounted(r.changes);  // the server's count (a restarted server counts from 0 again)
    store.valuesRead(Date.now());
  }

  async function refresh() {
    await readDevice();
    await loadIdentity();
    await loadMenus({ background: true });
  }

  // ---- methods -----------------------------------------------------------------------------

  async function startMethod(name) {
    try {
      view.drawMethod(await api.methodStart(name));
      pollMethod();
    } catch (err) { say(err.message, false); }
  }

  async function followMethod() {
    const m = await api.methodFollow();
    if (m.phase === "running" || m.phase === "waiting") { view.drawMethod(m); pollMethod(); }
  }

  function pollMethod() {
    clearTimeout(methodTimer);
    methodTimer = setTimeout(async () => {
      try {
        const m = await api.methodPoll();
        view.drawMethod(m);
        if (m.phase !== "ended") pollMethod();
        else loadMenus({ background: true }).catch(() => {});
      } catch { pollMethod(); }
    }, 300);
  }

  async function answerMethod(answer) {
    try { view.drawMethod(await api.methodAnswer(answer)); } catch (err) { say(err.message, false); }
  }

  async function abortMethod() {
    try { view.drawMethod(await api.methodAbort()); } catch (err) { say(err.message, false); }
  }

  // ---- conformance -------------------------------------------------------------------------

  // Starts the server's read-only run and follows it; a run already going (another page's) is refused with
  // the server's reason, and followed.
  async function startConform() {
    try {
      showConform(await api.conformStart());
      pollConform();
    } catch (err) {
      say(err.message, false);
      await followConform().catch(() => {});
    }
  }

  async function followConform() {
    const c = await api.conformState();
    if (c.phase === "running") { showConform(c); pollConform(); }
  }

  // The state last drawn, drawn again in another language.
  function showConform(c) {
    conformShown = c;
    drawConform(c, conformActions);
  }
  // Closed, the view is no longer followed: a press of the action shows the run again.
  const conformActions = { again: startConform, closed: () => { clearTimeout(conformTimer); conformShown = null; } };

  // The cases come in as the run checks them; polled until it has ended.
  function pollConform() {
    clearTimeout(conformTimer);
    conformTimer = setTimeout(async () => {
      try {
        const c = await api.conformState();
        if (!conformShown) return;  // closed while the answer was on its way
        showConform(c);
        if (c.phase === "running") pollConform();
      } catch { if (conformShown) pollConform(); }
    }, 300);
  }

  // ---- configurations ----------------------------------------------------------------------

  // A file chosen on the page is compared with the device; Download writes its differing settings through the
  // one write transaction, the comparison standing as the review.
  async function compareFile(file) {
    try {
      store.configChosen(await file.text(), file.name);
      view.drawCompare(file.name, await api.compare(state.configText));
      $("message").hidden = true;
    } catch (err) { say(err.message, false); }
  }

  async function downloadFile() {
    try {
      const r = await api.download(state.configText);
      // The menus hold what the device reads back now; the download's own report stays in view.
      store.valuesRead(Date.now());
      await loadMenus({ background: true });
      view.drawDownloaded(r);
      say(r.complete ? `${t("written")}: ${r.items.filter((i) => i.outcome === "written").length}` : r.why, r.complete);
    } catch (err) { say(err.message, false); }
  }

  // ---- start -------------------------------------------------------------------------------

  // The tool's words in a language (null: the server's own); the page's language is the one they came in.
  async function loadTexts(lang) {
    const texts = await api.texts(lang);
    setTexts(texts.texts);
    store.language(texts.lang);
  }

  async function changeLanguage(lang) {
    await loadTexts(lang);
    history.replaceState(null, "", `/?lang=${state.lang}`);
    view.applyWords();
    if (conformShown && !$("conform-view").hidden) drawConform(conformShown, conformActions);
    await loadIdentity();
    await loadMenus();
  }

  function showInvalid(on) {
    store.showInvalid(on);
    loadMenus();
  }

  // token: the server's token where the page has one; lang: the language asked for (null: the server's own).
  async function start(token, lang) {
    store.token(token);
    await loadTexts(lang);
    $("lang").value = state.lang;
    view.applyWords();
    // What the device holds now, not what the server read when it started (a running method keeps its values).
    await readDevice().catch(() => {});
    await loadIdentity();
    await loadMenus();
    if (!state.offline) await followMethod().catch(() => {});
    if (!state.offline) await followConform().catch(() => {});
    // A saved configuration has no live values; the header says what is open. The page is ready with its first
    // live reading.
    if (state.offline) view.showConnection({}); else await new Promise((resolve) => connectLive(resolve));
    document.body.dataset.ready = "1";
  }

  return { start, changeLanguage, showInvalid, refresh, abortMethod, pauseTrend, chooseTrendWindow, exportTrend,
           compareFile, startConform };
}
