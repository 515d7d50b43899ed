// What the page holds between drawings: the language, the server's panes and menus, the pane and menu shown,
// the open editor, the trend's points, the method being followed and the count of changes already drawn.
// The panes are the server's views of the module's standard menus (/api/panes): the trees, diagnosis and
// simulation as panes, the observe menu as the live panel.
export const state = {
  lang: "en", token: null, offline: false, identity: null,
  panes: [], menus: {}, observe: null, pane: null, menu: null, editing: null, showInvalid: false,
  trend: [], changes: null, lostSince: null, methodTimer: null,
  // The trend: paused or following, the window it shows (ms), the points drawn and the items they follow.
  trendPaused: false, trendWindow: 5 * 60 * 1000, trendDrawn: [], trendItems: null,
  // The live stream and its reconnection: failed attempts in a row and the pending attempt.
  live: null, reconnects: 0, reconnectTimer: null,
  // A configuration file chosen on the page: its text and name.
  configText: null, configName: null,
};

// The connection lost: since the first moment known (the server's, else now) until a reading comes again.
export function markLost(since) {
  state.lostSince = state.lostSince || since || Date.now();
  return state.lostSince;
}
