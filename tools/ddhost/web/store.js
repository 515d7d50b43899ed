// What the page holds between drawings, in one object: the language, the server's panes and menus, the pane and
// menu shown, the open editor, the trend, the count of changes already drawn and the connection's loss. The
// panes are the server's views of the module's standard menus (/api/panes): the trees, diagnosis and simulation
// as panes, the observe menu as the live panel. Views read `state`; only the named updates change it, so that
// every change has a name to look for. Node's test runner imports it as it is.
import { findMenu, observePane, paneShown, trendAdd, trendShown, TREND_KEPT_MS, TREND_WINDOW_MS } from "./helpers.js";

export function createStore() {
  const state = {
    lang: "en", token: null, offline: false, identity: null,
    panes: [], menus: {}, observe: null, pane: null, menu: null, editing: null, showInvalid: false,
    changes: null, lostSince: null,
    // When the shown values were last read from the device (ms, this browser's clock), and whether the device's
    // configuration-changed bit is on (the page then reads its open menu again at an interval).
    readAt: null, configChanged: false,
    // The trend: the readings kept, the items they follow, the points drawn, paused or following, the window
    // it shows (ms).
    trend: [], trendItems: null, trendDrawn: [], trendPaused: false, trendWindow: TREND_WINDOW_MS,
    // A configuration file chosen on the page: its text and name.
    configText: null, configName: null,
  };
  const readOnly = new Proxy(state, {
    set(target, key) { throw new TypeError(`state.${String(key)} changes through the store's updates only`); },
    deleteProperty(target, key) { throw new TypeError(`state.${String(key)} changes through the store's updates only`); },
  });
  // The menu shown stays while the pane's tree holds it, else the pane's root.
  const settleMenu = () => {
    const root = state.menus[state.pane];
    if (root && (!state.menu || !findMenu(root, state.menu))) state.menu = root.name;
  };

  return {
    state: readOnly,

    token(token) { state.token = token; },
    // The language the tool's words came in.
    language(lang) { state.lang = lang; },
    identity(identity) { state.identity = identity; },
    showInvalid(on) { state.showInvalid = on; },

    // The server's panes and the menus of those available: the pane chosen while it still has its menu, else
    // the first that has one.
    menusLoaded(offline, panes, menus) {
      state.offline = offline;
      state.panes = panes;
      state.menus = menus;
      const observe = observePane(panes);
      state.observe = (observe && menus[observe.std]) || null;
      state.pane = paneShown(state.pane, panes, menus);
      settleMenu();
    },
    paneChosen(std) {
      state.pane = std;
      state.menu = null;
      state.editing = null;
      settleMenu();
    },
    menuChosen(name) {
      state.menu = name;
      state.editing = null;
    },
    editorOpened(name) { state.editing = name; },
    // The rows drawn anew, without an editor.
    editorClosed() { state.editing = null; },

    // The connection lost: since the first moment known (the server's, else now) until a reading comes again.
    connectionLost(since, now = Date.now()) {
      state.lostSince = state.lostSince || since || now;
      return state.lostSince;
    },
    connectionBack() { state.lostSince = null; },

    valuesRead(time) { state.readAt = time; },
    configChanged(on) { state.configChanged = on; },

    // The server's count of changes as a refresh gives it (a restarted server counts from 0 again).
    changesCounted(count) { state.changes = count; },
    // A live reading's count only grows: a reading older than this page's own refresh brings nothing new.
    changesSeen(count) { state.changes = Math.max(state.changes ?? 0, count); },

    // A reading of the trend's items, kept for the last hour; the points drawn follow unless paused.
    trendReading(live, items) {
      state.trend = trendAdd(state.trend, live, TREND_KEPT_MS);
      state.trendItems = items;
      if (!state.trendPaused) state.trendDrawn = trendShown(state.trend, state.trendWindow);
    },
    trendPaused(paused) {
      state.trendPaused = paused;
      if (!paused) state.trendDrawn = trendShown(state.trend, state.trendWindow);
    },
    trendWindow(ms) {
      state.trendWindow = ms;
      state.trendDrawn = trendShown(state.trend, ms);
    },

    configChosen(text, name) {
      state.configText = text;
      state.configName = name;
    },
  };
}
