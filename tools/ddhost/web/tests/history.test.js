// The History pane in Debian's chromium: the configuration archive's snapshots of the served device, their
// changes in the module's words, and two of them compared.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

const dev = h.servedDevice({ unlock: true });

// Unlocking kept @1 (after a write); an upload keeps @2, a write of the damping @3. Once, for both tests (the
// device is up only once servedDevice's own set-up has run).
let prepared;
const snapshotsTaken = () => (prepared ??= (async () => {
  await h.runDdhost("--device", dev.sim.url, "upload");
  await h.runDdhost("--device", dev.sim.url, "write", "level_damping=7");
})());

test("the History pane lists the snapshots and compares two", () => dev.page("history", async (p) => {
  await snapshotsTaken();
  await p.click("#history-open");
  await p.waitForSelector("#history li.snapshot");
  const snapshots = await p.$$eval("#history li.snapshot", (ls) => ls.map((l) => l.dataset.snapshot));
  assert.deepEqual(snapshots.slice(0, 3), ["3", "2", "1"]);
  const newest = p.locator('#history li.snapshot[data-snapshot="3"]');
  assert.match(await newest.textContent(), /after a write/);
  assert.equal(await newest.locator('li.change[data-name="level_damping"]').textContent(),
               "OUTPUT DAMPING: 2 s → 7 s (level_damping)");

  await p.check('input[data-snapshot="2"]');
  await p.check('input[data-snapshot="3"]');
  await p.click("#history-pair");
  await p.waitForSelector("#history-compare li.change");
  assert.equal(await p.textContent("#history-compare h4"), "@2 → @3");
  assert.equal(await p.textContent('#history-compare li.change[data-name="level_damping"]'),
               "OUTPUT DAMPING: 2 s → 7 s (level_damping)");
}));

test("the pane speaks the page's language", () => dev.page("history-de", async (p) => {
  await snapshotsTaken();
  await p.selectOption("#lang", "de");
  await p.waitForFunction(() => document.querySelector("#history-open").textContent === "Verlauf");
  await p.click("#history-open");
  await p.waitForSelector("#history li.snapshot");
  assert.match(await p.textContent('#history li.snapshot[data-snapshot="3"]'), /nach einem Schreiben/);
  assert.match(await p.textContent('#history li.snapshot[data-snapshot="3"] li.change[data-name="level_damping"]'),
               /^INTEGRATIONSZEIT: 2 s → 7 s/);
}));
