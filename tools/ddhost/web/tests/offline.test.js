// The configurator page on a saved configuration (`ddhost serve --device file:CONFIG.json`) in Debian's chromium:
// the offline tree, edits saved in the file, and the views that need a device saying so.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const h = require("./harness");

let sim, server, chrome, dir, config;

before(async () => {
  sim = await h.startSimulator();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "ddhost-offline-"));
  config = path.join(dir, "tank.json");
  await h.runDdhost("--device", sim.url, "write", "security_locking=738");
  await h.runDdhost("--device", sim.url, "upload", "--out", config);
  server = await h.startServer(`file:${config}`);
  chrome = await h.launchBrowser();
});

after(async () => {
  if (chrome) await chrome.close();
  await h.stop(server);
  await h.stop(sim);
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

const page = (name, body) => h.withPage(chrome.browser, server.base, name, body);
const row = (p, name) => p.locator(`#items tr[data-name="${name}"]`);
const saved = (name) => JSON.parse(fs.readFileSync(config, "utf8")).variables.find((v) => v.name === name).value;

test("the offline tree is the pane; the views that need a device say so", () => page("offline-panes", async (p) => {
  assert.deepEqual(await p.$$eval("#panes button", (bs) => bs.map((b) => [b.textContent, b.disabled])), [
    ["Online (needs a device)", true], ["OFFLINE", false], ["Diagnosis (needs a device)", true],
    ["Simulation (needs a device)", true]]);
  assert.deepEqual(await p.$$eval("#tree a", (as) => as.map((a) => a.textContent)), ["OFFLINE", "Communication", "DEVICE DATA"]);
  assert.equal(await p.textContent("#conn"), `saved configuration: ${config}`);
  assert.equal(await p.textContent("#live-title"), "Observe");
  assert.equal(await p.textContent("#live-values"), "needs a device");
  assert.equal(await p.textContent("#methods"), "needs a device");
  await p.click('#tree a:text-is("DEVICE DATA")');
  assert.deepEqual(await row(p, "descriptor").locator("td").allTextContents(), ["Descriptor", "LEVEL TANK 1", "", "Edit"]);
  assert.match(await row(p, "device_id").textContent(), /read only/);
}));

test("an edit is checked, saved in the file and downloads to the device", () => page("offline-edit", async (p) => {
  await p.click('#tree a:text-is("DEVICE DATA")');
  const descriptor = row(p, "descriptor");
  await descriptor.locator("button.edit").click();
  await descriptor.locator("input").fill("offline page");
  await descriptor.locator("button.send").click();
  await descriptor.locator(".review button.confirm").click();
  await p.waitForSelector("#message.ok");
  assert.equal(await p.textContent("#message"), `Saved: Descriptor = OFFLINE PAGE — ${config}`);
  await p.waitForFunction(() => document.querySelector("#items tr[data-name='descriptor'] td.value")?.textContent === "OFFLINE PAGE");
  assert.equal(saved("descriptor"), "OFFLINE PAGE");

  // A date is edited day first, as the table shows it, and kept as the device writes it.
  const date = row(p, "date");
  await date.locator("button.edit").click();
  assert.equal(await date.locator("input").inputValue(), "14/03/2024");
  await date.locator("input").fill("1.6.2025");
  await date.locator("button.send").click();
  await date.locator(".review button.confirm").click();
  await p.waitForFunction(() => document.querySelector("#items tr[data-name='date'] td.value")?.textContent === "01/06/2025");
  assert.equal(await p.textContent("#message"), `Saved: Date = 01/06/2025 — ${config}`);
  assert.equal(saved("date"), "01/06/2025");

  // What the file does not take is refused by the server whatever a page sends, the file untouched.
  const before = fs.readFileSync(config, "utf8");
  const refused = await p.evaluate(async () => Promise.all([
    ["/api/write", { name: "device_id", value: "5" }], ["/api/write", { name: "date", value: "\"31/02/2024\"" }],
    ["/api/method/start", { name: "press_meth" }],
  ].map(async ([url, form]) => {
    const r = await fetch(url, { method: "POST", body: new URLSearchParams(form) });
    return [r.status, (await r.json()).error];
  })));
  assert.equal(refused[0][0], 422);
  assert.match(refused[0][1], /SERIAL NUMBER is a measurement in .*tank\.json, not a setting/);
  assert.equal(refused[1][0], 422);
  assert.match(refused[1][1], /Date wants a date/);
  assert.equal(refused[2][0], 409);
  assert.match(refused[2][1], /tank\.json is a saved configuration, not a device: methods run on a device/);
  assert.equal(fs.readFileSync(config, "utf8"), before);

  await h.runDdhost("--device", sim.url, "download", config, "--yes");
  assert.match(await h.readFromDevice(sim.url, "descriptor", "date"), /descriptor: OFFLINE PAGE\n.*date: 01\/06\/2025/);
}));
