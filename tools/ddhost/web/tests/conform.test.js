// The Conform action of the device menu: `ddhost serve` on the simulator's serial line at 9600 bit/s, where the
// checks take seconds and come in while the page watches, and the report the page draws is what `ddhost conform
// --json` gives for the same device over HART-IP; and on the in-process simulation, in German.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

let sim, hartip, serial, inProcess, chrome;

before(async () => {
  // One simulated loop behind HART-IP and a serial line.
  sim = await h.startDdhost(["simulate", "--listen", "127.0.0.1:0", "--pty", "--baud", "9600"],
                            /on (127\.0\.0\.1:\d+)[\s\S]*--device (serial:[^)\s]+)\)/);
  hartip = `hartip://${sim.match[1]}`;
  serial = await h.startServer(sim.match[2]);
  inProcess = await h.startServer("sim");
  chrome = await h.launchBrowser();
}, { timeout: 90000 });

after(async () => {
  if (chrome) await chrome.close();
  await h.stop(serial);
  await h.stop(inProcess);
  await h.stop(sim);
}, { timeout: 90000 });

// The report as the page draws it: for each command and index value, its checks and their outcomes.
const drawnReport = (p) => p.$$eval("#conform-cases details.case", (blocks) => blocks.map((b) => ({
  command: b.dataset.command, index: b.dataset.index,
  checks: [...b.querySelectorAll("li.check")].map((li) => [li.dataset.check, li.dataset.item, li.dataset.outcome]),
})));
const asDrawn = (report) => report.commands.map((c) => ({
  command: String(c.command ?? ""), index: String(c.index ?? ""),
  checks: c.checks.map((k) => [k.check, k.item ?? "", k.outcome]),
}));
const ended = "#conform-view:not(.running) #conform-summary:not([hidden])";

test("the checks come in while they run, and the report is conform's of the same device", () =>
  h.withPage(chrome.browser, serial.base, "conform", async (p) => {
    assert.equal(await p.textContent("#conform-open"), "Check conformance (read-only)");
    await p.click("#conform-open");
    assert.match(await p.textContent("#conform-view .read-only"), /Read-only: no write command is sent/);
    // Running: some cases drawn, the progress line says which command goes out, no summary yet.
    await p.waitForSelector("#conform-view.running #conform-cases details.case", { timeout: 30000 });
    const during = await p.locator("#conform-cases details.case").count();
    assert.match(await p.textContent("#conform-progress"), /^command \d+( \[\d+\])? \(\d+ of \d+\)/);
    assert.equal(await p.isVisible("#conform-summary"), false);
    assert.equal(await p.isDisabled("#conform-again"), true);

    await p.waitForSelector(ended, { timeout: 60000 });
    const drawn = await drawnReport(p);
    assert.ok(during < drawn.length, `${during} of ${drawn.length} cases drawn while running`);
    const summary = await p.textContent("#conform-summary");
    assert.match(summary, /^\d+ checks: \d+ passed, 0 failed, \d+ skipped, 0 locked$/);
    assert.equal(await p.locator("#conform-cases details.case.failed").count(), 0);

    const cli = JSON.parse(await h.runDdhost("--device", hartip, "conform", "--json"));
    assert.deepEqual(drawn, asDrawn(cli));
    assert.equal(summary, cli.summary.text);
    assert.equal(await p.textContent("#conform-view-text"), cli.view_text);
    const served = await p.evaluate(async () => (await fetch("/api/conform")).json());
    assert.deepEqual(served.report, cli);
  }));

test("on the in-process simulation, in German, the report is conform's of it", () =>
  h.withPage(chrome.browser, inProcess.base, "conform-sim", async (p) => {
    await p.goto(`${inProcess.base}?lang=de`);
    await p.waitForSelector("body[data-ready='1']");
    assert.equal(await p.textContent("#conform-open"), "Konformität prüfen (nur lesend)");
    await p.click("#conform-open");
    await p.waitForSelector(ended, { timeout: 60000 });
    assert.match(await p.textContent("#conform-summary"), /^\d+ Prüfungen: \d+ bestanden, 0 Fehler, \d+ übersprungen, 0 gesperrt$/);
    const cli = JSON.parse(await h.runDdhost("--device", "sim", "--lang", "de", "conform", "--json"));
    const served = await p.evaluate(async () => (await fetch("/api/conform")).json());
    assert.deepEqual(served.report, cli);
    assert.deepEqual(await drawnReport(p), asDrawn(cli));
    // The page's own words follow a change of language; the checks' details stay in the run's.
    assert.equal(await p.textContent("#conform-cases .case .mark"), "bestanden");
    await p.selectOption("#lang", "en");
    await p.waitForFunction(() => / checks: .*, 0 failed, /.test(document.querySelector("#conform-summary").textContent));
    assert.equal(await p.textContent("#conform-again"), "Check conformance (read-only)");
    assert.equal(await p.textContent("#conform-cases .case .mark"), "passed");
  }));
