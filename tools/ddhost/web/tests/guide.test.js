// The page that guides, in Debian's chromium: the wizard asking again, the home view, the review before a write,
// the trend's pause and export, configurations as files, and a lost device said in one line.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const h = require("./harness");

let dir;

const dev = h.servedDevice({ unlock: true });
before(() => { dir = fs.mkdtempSync(path.join(os.tmpdir(), "ddhost-guide-")); });
after(() => { if (dir) fs.rmSync(dir, { recursive: true, force: true }); });
const page = dev.page;
const openMenu = (p, label) => p.click(`#tree a:text-is("${label}")`);
const row = (p, name) => p.locator(`#items tr[data-name="${name}"]`);
const deviceValue = async (name) =>
  JSON.parse(await h.runDdhost("--device", dev.sim.url, "read", "--json", name)).values[name].value;
// A table level as the module displays it (six places, three decimals, in every language).
const tableLevel = (x) => x.toFixed(3).padStart(6);
const tableLevelDe = (x) => tableLevel(x).replace(".", ",");  // German writes the decimal comma
// The table's points take writes while the linearization is manual (else the device answers "access restricted"
// and the method writes nothing): set so around a run of the table method, linear again after it.
async function withManualTable(body) {
  await h.runDdhost("--device", dev.sim.url, "write", "linearization_mode=241");
  try {
    await body();
  } finally {
    await h.runDdhost("--device", dev.sim.url, "write", "linearization_mode=0");
  }
}

test("the wizard asks again after a typo or a value out of range, then says what was written", () => withManualTable(() => page("wizard-again", async (p) => {
  const before = await deviceValue("xy_table_X");
  assert.notEqual(before, 1.5);  // else the method would have nothing to write
  await p.click("#methods button[data-method='xy_table_X_meth']");
  await p.waitForSelector("#wizard-input input");
  assert.match(await p.textContent("#wizard-input"), /INPUT LEVEL\s*m/);
  assert.equal(await p.textContent("#wizard-input .allowed"), "allowed: from -19999 to 19999 m");
  for (const [typed, why] of [["abc", /refused: "abc": not a number\. Enter the value again\./],
                              ["99999", /refused: "99999": outside its range -19999 to 19999\./]]) {
    await p.fill("#wizard-input input", typed);
    await p.click("#wizard-input button.choice");
    await p.waitForFunction((source) => new RegExp(source).test(document.querySelector("#wizard-input .refused")?.textContent ?? ""),
                            why.source);
    assert.equal(await p.isVisible("#wizard-end"), false);  // still asking, not ended
    assert.equal(await p.inputValue("#wizard-input input"), typed);  // kept to be mended
  }
  await p.fill("#wizard-input input", "1.5");
  await p.click("#wizard-input button.choice");
  await p.waitForSelector("#wizard-end:not([hidden])");
  assert.equal(await p.textContent("#wizard-end"), "The method has finished.");
  // The one setting the method wrote, as read back (the measurements that moved meanwhile are not written), and
  // the device holds it.
  assert.deepEqual(await p.locator("#wizard-written li").allTextContents(),
                   [`Written: INPUT LEVEL: ${tableLevel(before)} → ${tableLevel(1.5)} m`]);
  assert.equal(await deviceValue("xy_table_X"), 1.5);
  await p.click("#wizard-close");
})));

test("on the German page the wizard, the home view and the trend speak German", () => withManualTable(() => page("guide-de", async (p) => {
  await p.goto(`${dev.server.base}?lang=de`);
  await p.waitForSelector("body[data-ready='1']");
  await p.waitForSelector("#home:not([hidden])");
  assert.deepEqual(await p.$$eval("#home .caption", (cs) => cs.map((c) => c.textContent)),
                   ["Hauptmesswert", "Prozent der Messspanne", "Schleifenstrom"]);
  assert.equal(await p.textContent("#trend-pause"), "Anhalten");
  assert.equal(await p.textContent("#config-upload"), "In eine Datei hochladen");
  const before = await deviceValue("xy_table_X");
  assert.notEqual(before, 2.5);
  await p.click("#methods button[data-method='xy_table_X_meth']");
  await p.waitForSelector("#wizard-input input");
  // Pre-filled as German writes a number, as the editors are.
  assert.equal(await p.inputValue("#wizard-input input"), String(before).replace(".", ","));
  await p.fill("#wizard-input input", "99999");
  await p.click("#wizard-input button.choice");
  await p.waitForSelector("#wizard-input .refused");
  assert.match(await p.textContent("#wizard-input .refused"), /^abgelehnt: "99999": .*\. Den Wert erneut eingeben\.$/);
  assert.match(await p.textContent("#wizard-input .allowed"), /^zulässig: .*-19999.*19999 m$/);
  await p.fill("#wizard-input input", "2,5");  // the German decimal comma
  await p.click("#wizard-input button.choice");
  await p.waitForSelector("#wizard-end:not([hidden])");
  assert.equal(await p.textContent("#wizard-end"), "Die Methode ist beendet.");
  assert.deepEqual(await p.locator("#wizard-written li").allTextContents(),
                   [`Geschrieben: EINGABE FUELLST.: ${tableLevelDe(before)} → ${tableLevelDe(2.5)} m`]);
  assert.equal(await deviceValue("xy_table_X"), 2.5);
  await p.click("#wizard-close");
  // The trend's times on the 24-hour clock; its CSV with ";" between cells and the decimal comma.
  await p.waitForFunction(() => Number(document.querySelector("#trend").dataset.points) >= 2, null, { timeout: 15000 });
  const times = await p.$$eval("#trend text", (ts) => ts.map((t) => t.textContent).filter((t) => t.includes(":")));
  assert.equal(times.length, 2);
  for (const time of times) assert.match(time, /^\d\d:\d\d:\d\d$/);
  const [download] = await Promise.all([p.waitForEvent("download"), p.click("#trend-export")]);
  const csv = fs.readFileSync(await download.path(), "utf8").trim().split("\n");
  assert.match(csv[0], /^Zeit;[^;]+ \(m\);[^;]+ \(mA\)$/);
  for (const line of csv.slice(1)) assert.match(line, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z;\d+(,\d+)?;(\d+(,\d+)?)?$/);
  assert.ok(csv.slice(1).some((line) => line.includes(",")), "a decimal comma");
})));

test("the home view shows the primary value, percent of range, loop current and status together", () => page("home", async (p) => {
  await p.waitForSelector("#home:not([hidden])");
  assert.deepEqual(await p.$$eval("#home .caption", (cs) => cs.map((c) => c.textContent)),
                   ["Primary value", "Percent of range", "Loop current"]);
  // The percent is the module's own variable (its primary value's collection names it), as the device gives it.
  const live = await p.evaluate(async () => (await fetch("/api/live/now")).json());
  assert.equal(live.home.percent, "percent_range");
  const percent = Number(await p.textContent("#home-percent"));
  const read = await deviceValue("percent_range");
  assert.ok(Math.abs(percent - read) < 1, `${percent} vs ${read}`);
  assert.equal(await p.textContent("#home-pv-unit"), "m");
  const width = await p.$eval("#home-percent-bar", (b) => parseFloat(b.style.width));
  assert.ok(Math.abs(width - percent) < 1.5, `${width} vs ${percent}`);
  const current = Number(await p.textContent("#home-current"));
  assert.ok(current >= 3.8 && current <= 20.5, String(current));
  // The status as the device gives it (the earlier unlock set its configuration-changed bit), as the header has it.
  assert.match(await p.textContent("#home-status"), /A modification has been made to the configuration/);
  assert.deepEqual(await p.locator("#home-status li").allTextContents(), await p.locator("#status li").allTextContents());
}));

test("a write is reviewed, old → new with units, before it is sent; then the read-back shows", () => page("review", async (p) => {
  await openMenu(p, "CALIBRATION");
  const damping = row(p, "level_damping");
  const before = await deviceValue("level_damping");
  await damping.locator("button.edit").click();
  await damping.locator("input").fill("7.5");
  await damping.locator("button.send").click();
  await damping.locator(".review").waitFor();
  const change = await damping.locator(".review .change").textContent();
  assert.match(change, /^OUTPUT DAMPING: (\d+) s( \(= [\d.]+\))? → 8 s \(= 7\.5\)$/);
  assert.equal(Number(/: (\d+) s/.exec(change)[1]), Math.round(before));
  assert.equal(await deviceValue("level_damping"), before);  // nothing sent by the review
  // Back returns to the editor as it was.
  await damping.locator(".review button.back").click();
  assert.equal(await damping.locator("input").inputValue(), "7.5");
  await damping.locator("button.send").click();
  await damping.locator(".review button.confirm").click();
  await p.waitForFunction(() => /Read back: OUTPUT DAMPING = 8 s/.test(document.querySelector("#message.ok")?.textContent ?? ""));
  assert.match(await p.textContent("#message"), /^Written: OUTPUT DAMPING = 8 s \(= 7\.5\) — command \d+: /);
  assert.equal(await deviceValue("level_damping"), 7.5);
}));

test("each editor shows the module's help text for its variable", () => page("help", async (p) => {
  await openMenu(p, "DEVICE DATA");
  const help = (await h.runDdhost("help", "descriptor")).split("\n")[1].trim();
  assert.ok(help && !/no help text/.test(help), help);
  const descriptor = row(p, "descriptor");
  await descriptor.locator("button.edit").click();
  assert.equal(await descriptor.locator(".help-text").textContent(), help);
}));

test("the trend pauses, shows a window, exports what it shows as CSV and keeps a steady value's axis wide", () => page("trend", async (p) => {
  await p.waitForFunction(() => Number(document.querySelector("#trend").dataset.points) >= 3, null, { timeout: 15000 });
  // A level that barely moves still spans at least a tenth of a metre (a hundred steps of its display's 0.001).
  const { lo, hi } = await p.$eval("#trend", (s) => ({ lo: Number(s.dataset.lo), hi: Number(s.dataset.hi) }));
  assert.ok(hi - lo >= 0.1 - 1e-9, `${lo} … ${hi}`);
  await p.click("#trend-pause");
  assert.equal(await p.textContent("#trend-pause"), "Resume");
  const held = await p.getAttribute("#trend-pv", "points");
  const count = Number(await p.getAttribute("#trend", "data-points"));
  const current = await p.textContent("#home-current");
  // Live values go on (the home view moves) while the paused trend stays as it was.
  await p.waitForFunction((c) => document.querySelector("#home-current").textContent !== c, current, { timeout: 15000 });
  assert.equal(await p.getAttribute("#trend-pv", "points"), held);
  const [download] = await Promise.all([p.waitForEvent("download"), p.click("#trend-export")]);
  const csv = fs.readFileSync(await download.path(), "utf8").trim().split("\n");
  assert.equal(csv[0], "time,MEASURED VALUE (m),CURRENT (mA)");
  assert.equal(csv.length - 1, count);
  assert.match(csv[1], /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z,[\d.]+,[\d.]+$/);
  await p.click("#trend-pause");
  await p.waitForFunction((n) => Number(document.querySelector("#trend").dataset.points) > n, count, { timeout: 15000 });
  assert.deepEqual(await p.$$eval("#trend-window option", (os) => os.map((o) => o.textContent)),
                   ["1 min", "5 min", "15 min", "60 min"]);
}));

test("a configuration is uploaded to a file, compared with the device by label, and downloaded", () => page("config", async (p) => {
  const [download] = await Promise.all([p.waitForEvent("download"), p.click("#config-upload")]);
  const file = path.join(dir, "page.json");
  fs.copyFileSync(await download.path(), file);
  const fromPage = JSON.parse(fs.readFileSync(file, "utf8"));
  const cli = path.join(dir, "cli.json");
  await h.runDdhost("--device", dev.sim.url, "upload", "--out", cli);
  const fromCli = JSON.parse(fs.readFileSync(cli, "utf8"));
  // The same format and the same settings as `ddhost upload` (measurements move between the two reads).
  assert.deepEqual(Object.keys(fromPage), Object.keys(fromCli));
  const settings = (c) => c.variables.filter((v) => v.kind === "setting");
  assert.deepEqual(settings(fromPage), settings(fromCli));

  // The file with another damping and linearization: compared, by label with units, then downloaded.
  const edited = structuredClone(fromPage);
  edited.variables.find((v) => v.name === "level_damping").value = 12;
  edited.variables.find((v) => v.name === "linearization_mode").value = 241;
  const changed = path.join(dir, "changed.json");
  fs.writeFileSync(changed, JSON.stringify(edited));
  await p.setInputFiles("#config-file", changed);
  await p.waitForSelector("table.compare");
  const rows = await p.$$eval("table.compare tr[data-name]", (trs) => trs.map((tr) => [...tr.children].map((td) => td.textContent)));
  const damping = rows.find((r) => r[0] === "OUTPUT DAMPING");
  assert.ok(damping, JSON.stringify(rows));
  assert.match(damping[1], /^\d+ s$/);
  assert.equal(damping[3], "12 s");
  assert.deepEqual(rows.find((r) => r[0] === "LINEARIZATION").slice(2), ["→", "MANUAL"]);
  assert.notEqual(await deviceValue("level_damping"), 12);  // the comparison is the review: nothing sent
  await p.click("#config-download");
  await p.waitForSelector("#message.ok");
  assert.match(await p.textContent("#config-view"), /written: level_damping = 12/);
  assert.equal(await deviceValue("level_damping"), 12);
  assert.equal(await deviceValue("linearization_mode"), 241);
}));

test("a stopped device is said in one line with its time, values grey, and the page recovers by itself", async () => {
  const ownSim = await h.startSimulator();
  const port = ownSim.url.split(":").pop();
  const own = await h.startServer(ownSim.url);
  const p = await dev.chrome.browser.newPage();
  let again, served;
  try {
    await p.goto(own.base);
    await p.waitForSelector("body[data-ready='1']");
    await h.stop(ownSim);
    await p.waitForSelector("body.stale", { timeout: 15000 });
    // The header says since when, not the link's raw message (kept as the banner's tooltip).
    assert.match(await p.textContent("#conn"), /^no connection since \d{1,2}:\d\d:\d\d( [AP]M)?$/);
    assert.ok((await p.getAttribute("#conn", "title")).length > 0);
    assert.equal(await p.$eval("#home-pv", (s) => getComputedStyle(s).fontStyle), "italic");
    again = await h.startDdhost(["simulate", "--listen", `127.0.0.1:${port}`], /on (127\.0\.0\.1:\d+)/);
    await p.waitForFunction(() => document.querySelector("#conn").textContent === "online", null, { timeout: 20000 });
    assert.equal(await p.evaluate(() => document.body.classList.contains("stale")), false);
    // The server gone as well: the page says so and takes the live stream up again once it is back.
    const address = new URL(own.base).host;
    const tries = [];
    p.on("request", (r) => { if (r.url().endsWith("/api/live")) tries.push(Date.now()); });
    await h.stop(own);
    await p.waitForSelector("body.stale", { timeout: 15000 });
    assert.match(await p.textContent("#conn"), /^no connection since /);
    // Waits of 1, 2, 4 s before the attempts, not a loop: the gaps between the first three are at least 2 and 4 s
    // (less a little for the events' delivery; a slow machine only makes them longer).
    await h.until(() => tries.length >= 3, "three attempts to reconnect");
    const gaps = [tries[1] - tries[0], tries[2] - tries[1]];
    assert.ok(gaps[0] >= 1500 && gaps[1] >= 3500, `gaps of ${gaps.join(", ")} ms`);
    served = await h.startDdhost(["--device", ownSim.url, "serve", "--http", address], /serving (http:\/\/[^/\s]+\/)/);
    await p.waitForFunction(() => document.querySelector("#conn").textContent === "online", null, { timeout: 20000 });
  } finally {
    await p.close();
    await h.stop(served);
    await h.stop(own);
    await h.stop(again);
    await h.stop(ownSim);
  }
});
