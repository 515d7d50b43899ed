// The page's store: what each named update leaves in the state, and that nothing else changes it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createStore } from "../store.js";

const menu = (name, ...items) => ({ kind: "menu", name, label: name, items });
const PANES = [
  { std: 3, view: "online", available: true },
  { std: 6, view: "diagnosis", available: true },
  { std: 4, view: "observe", available: true },
  { std: 11, view: "simulation", available: false },
];
const MENUS = { 3: menu("root", menu("setup", menu("basic"))), 6: menu("diag"), 4: menu("observe") };

test("the state is read only: a view that writes it throws", () => {
  const store = createStore();
  assert.throws(() => { store.state.pane = 3; }, TypeError);
  assert.throws(() => { delete store.state.lang; }, TypeError);
  store.language("de");
  assert.equal(store.state.lang, "de");
});

test("loaded menus keep the pane and menu chosen while they exist, else the first pane's root", () => {
  const store = createStore();
  store.menusLoaded(false, PANES, MENUS);
  assert.deepEqual([store.state.pane, store.state.menu, store.state.observe], [3, "root", MENUS[4]]);
  store.paneChosen(6);
  assert.deepEqual([store.state.pane, store.state.menu], [6, "diag"]);
  store.paneChosen(3);
  store.menuChosen("basic");
  store.menusLoaded(false, PANES, MENUS);
  assert.deepEqual([store.state.pane, store.state.menu], [3, "basic"]);
  // The pane shown lost its menu (a device gone): the first pane that has one, at its root.
  store.menusLoaded(true, PANES, { 6: MENUS[6] });
  assert.deepEqual([store.state.offline, store.state.pane, store.state.menu, store.state.observe], [true, 6, "diag", null]);
});

test("choosing a pane or a menu closes the editor; an editor stays open over a reload until closed", () => {
  const store = createStore();
  store.menusLoaded(false, PANES, MENUS);
  for (const choose of [() => store.paneChosen(6), () => store.menuChosen("setup"), () => store.editorClosed()]) {
    store.editorOpened("tag");
    store.menusLoaded(false, PANES, MENUS);
    assert.equal(store.state.editing, "tag");
    choose();
    assert.equal(store.state.editing, null);
  }
});

test("a lost connection keeps its first moment until a reading comes again", () => {
  const store = createStore();
  assert.equal(store.connectionLost(null, 1000), 1000);
  assert.equal(store.connectionLost(500, 2000), 1000);
  store.connectionBack();
  assert.equal(store.state.lostSince, null);
  assert.equal(store.connectionLost(500, 3000), 500, "the server's moment before now");
});

test("the count of changes only grows with readings; a refresh sets it as the server counts", () => {
  const store = createStore();
  store.changesSeen(4);
  store.changesSeen(2);
  assert.equal(store.state.changes, 4);
  store.changesCounted(0);
  assert.equal(store.state.changes, 0);
});

test("the trend keeps an hour of readings and draws the window's; paused, it draws nothing new", () => {
  const store = createStore();
  const reading = (minute, pv) => ({ time: minute * 60000, items: [{ name: "pv", value: pv }] });
  const items = { pv: { name: "pv" }, current: undefined };
  for (let minute = 0; minute <= 70; minute += 10) store.trendReading(reading(minute, minute), items);
  assert.deepEqual(store.state.trend.map((p) => p.pv), [10, 20, 30, 40, 50, 60, 70]);
  assert.deepEqual(store.state.trendDrawn.map((p) => p.pv), [70], "the five minutes' window");
  store.trendWindow(15 * 60000);
  assert.deepEqual(store.state.trendDrawn.map((p) => p.pv), [60, 70]);
  store.trendPaused(true);
  store.trendReading(reading(80, 80), items);
  assert.deepEqual(store.state.trendDrawn.map((p) => p.pv), [60, 70]);
  assert.equal(store.state.trend.at(-1).pv, 80, "kept while paused");
  store.trendPaused(false);
  assert.deepEqual(store.state.trendDrawn.map((p) => p.pv), [70, 80]);
  assert.equal(store.state.trendItems, items);
});
