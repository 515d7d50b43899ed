// The page in the universal view: `ddhost serve` against a HART 7 device of another make (simulate --foreign),
// which no installed module describes, and against ours with --universal. Identity and live values come from
// the universal commands; the module's menus, methods and icons are not shown.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

let sim, foreign, ours, chrome;

before(async () => {
  // The generic device at polling address 0 (its loop current live there), a transmitter of ours at 1.
  sim = await h.startDdhost(["simulate", "--listen", "127.0.0.1:0", "--poll-address", "1", "--foreign", "0"],
                            /on (127\.0\.0\.1:\d+)/);
  const url = `hartip://${sim.match[1]}`;
  foreign = await h.startServer(url);
  ours = await h.startServer(url, ["--poll-address", "1", "--universal"]);
  chrome = await h.launchBrowser();
});

after(async () => {
  if (chrome) await chrome.close();
  await h.stop(foreign);
  await h.stop(ours);
  await h.stop(sim);
});

const cells = (p, table, name) => p.locator(`#${table} tr[data-name="${name}"] td`).allTextContents();

test("a device of another make shows its identity and live values", () => h.withPage(chrome.browser, foreign.base, "universal", async (p) => {
  assert.equal(await p.textContent("#menu-title"), "Universal view (HART 7)");
  assert.equal(await p.textContent("#tag"), "PT-4711");
  assert.match(await p.title(), /^HART 7 device 0x3E07 — PT-4711$/);
  assert.deepEqual(await cells(p, "identity", "device_id"), ["Device id", "728663"]);
  assert.deepEqual(await cells(p, "identity", "descriptor"), ["Descriptor", "INLET PRESSURE"]);
  assert.deepEqual(await cells(p, "identity", "long_tag"), ["Long tag", "PRESSURE TRANSMITTER 4711"]);
  // The live values with their units in words, the status, and the trend drawing them.
  assert.deepEqual(await cells(p, "live-values", "pv"), ["PV", "2.5", "bar"]);
  assert.deepEqual(await cells(p, "live-values", "loop_current"), ["Loop current", "8", "mA"]);
  assert.deepEqual(await cells(p, "live-values", "percent_of_range"), ["Percent of range", "25", "%"]);
  assert.equal(await p.textContent("#conn"), "online");
  assert.deepEqual(await p.locator("#status li").allTextContents(), ["no status bit set"]);
  // The headline as the table has it, the bar at the percent; the notice says what the page cannot do here.
  await p.waitForFunction(() => document.querySelector("#home-pv").textContent !== "");
  assert.deepEqual([await p.textContent("#home-pv"), await p.textContent("#home-pv-unit"), await p.textContent("#home-percent"),
                    await p.textContent("#home-current")], ["2.5", "bar", "25", "8"]);
  assert.equal(await p.evaluate(() => document.querySelector("#home-percent-bar").style.width), "25%");
  assert.match(await p.textContent("#notice"), /writes nothing; write a value on the command line with: ddhost --device hartip:\/\/127\.0\.0\.1:\d+ write NAME=VALUE$/);
  assert.match(await p.textContent("#where"), /^device at hartip:\/\/127\.0\.0\.1:\d+$/);
  await p.waitForFunction(() => Number(document.querySelector("#trend").dataset.points) >= 2, null, { timeout: 10000 });
  assert.match(await p.textContent("#trend-legend"), /PV \(bar\).*Loop current \(mA\)/);
  // Nothing of the module's view: no menus, methods or icons of a device this is not.
  assert.equal(await p.isVisible("#nav"), false);
  assert.equal(await p.isVisible("#device-icon"), false);
  assert.equal(await p.locator("#tree a").count(), 0);
  await h.keepScreenshot(p, "serve-universal.png");
}));

test("the universal view follows the page's language", () => h.withPage(chrome.browser, `${foreign.base}?lang=de`, "universal-de", async (p) => {
  assert.equal(await p.textContent("#menu-title"), "Universelle Ansicht (HART 7)");
  assert.deepEqual(await cells(p, "identity", "long_address"), ["Lange Adresse", "3E 07 0B 1E 57"]);
  assert.deepEqual(await cells(p, "identity", "long_tag"), ["Langer Messstellenname", "PRESSURE TRANSMITTER 4711"]);
  assert.deepEqual(await cells(p, "live-values", "loop_current"), ["Schleifenstrom", "8", "mA"]);
  await p.waitForFunction(() => Number(document.querySelector("#trend").dataset.points) >= 1, null, { timeout: 10000 });
  assert.match(await p.textContent("#trend-legend"), /PV \(bar\).*Schleifenstrom \(mA\)/);
  // The API's names and values stay; only the labels are German.
  const id = await fetch(`${foreign.base}api/identity?lang=de`).then((r) => r.json());
  assert.deepEqual(id.items.find((i) => i.name === "device_id"), { name: "device_id", label: "Geräte-ID", text: "728663", value: 728663 });
}));

test("the module's view is refused what the universal view does not have", async () => {
  const get = (path) => fetch(foreign.base + path.slice(1)).then(async (r) => ({ status: r.status, body: await r.json() }));
  assert.deepEqual(await get("/api/panes"), { status: 200, body: { offline: false, views: [] } });
  assert.equal((await get("/api/menu/3")).status, 404);
  assert.deepEqual((await get("/api/methods")).body, []);
  const id = await get("/api/identity");
  assert.equal(id.body.view, "universal");
});

test("ours with --universal is shown through the universal view as well", () => h.withPage(chrome.browser, ours.base, "universal-ours", async (p) => {
  assert.equal(await p.textContent("#menu-title"), "Universal view (HART 5)");
  assert.equal(await p.textContent("#tag"), "NIVO-01");
  assert.deepEqual((await cells(p, "live-values", "pv")).slice(0, 1), ["PV"]);
  assert.equal(await p.locator("#tree a").count(), 0);
}));

test("a device of another make is checked on the universal commands, as conform checks it", () =>
  h.withPage(chrome.browser, foreign.base, "universal-conform", async (p) => {
    await p.click("#conform-open-universal");
    await p.waitForSelector("#conform-view:not(.running) #conform-summary:not([hidden])", { timeout: 60000 });
    const served = await p.evaluate(async () => (await fetch("/api/conform")).json());
    assert.equal(served.report.view, "universal");
    assert.match(await p.textContent("#conform-view-text"), /^universal commands only: the module does not describe this device/);
    assert.match(await p.textContent("#conform-summary"), /, 0 failed, /);
    const cli = JSON.parse(await h.runDdhost("--device", `hartip://${sim.match[1]}`, "conform", "--json"));
    assert.deepEqual(served.report, cli);
  }));
