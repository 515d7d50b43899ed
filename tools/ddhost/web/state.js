// What the page holds between drawings: the language, the server's panes and menus, the pane and menu shown,
// the open editor, the trend's points, the method being followed and the count of changes already drawn.
// The panes are the server's views of the module's standard menus (/api/panes): the trees, diagnosis and
// simulation as panes, the observe menu as the live panel.
export const state = {
  lang: "en", token: null, offline: false, identity: null,
  panes: [], menus: {}, observe: null, pane: null, menu: null, editing: null, showInvalid: false,
  trend: [], changes: null, lostSince: null, methodTimer: null,
};

// The connection lost: since the first moment known (the server's, else now) until a reading comes again.
export function markLost(since) {
  state.lostSince = state.lostSince || since || Date.now();
  return state.lostSince;
}
