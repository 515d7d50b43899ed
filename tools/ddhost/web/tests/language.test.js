// The page in the language ddhost serve was started with (--lang de): the tool's own words from its table, the
// module's where it has them.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

const dev = h.servedDevice({ unlock: true, serverArgs: ["--lang", "de"] });
const page = dev.page;
const readDamping = async () =>
  JSON.parse(await h.runDdhost("--device", dev.sim.url, "read", "--json", "level_damping")).values.level_damping.value;

test("started in German, the page opens in German: panes, captions, the live panel", () => page("lang-de", async (p) => {
  assert.equal(await p.inputValue("#lang"), "de");
  assert.equal(await p.getAttribute("html", "lang"), "de");
  assert.equal(await p.textContent("#status-caption"), "Gerätestatus");
  assert.equal(await p.textContent("#refresh"), "Aktualisieren");
  assert.equal(await p.textContent("#conn"), "verbunden");
  // The module's root menu has a German label; its diagnosis and observe menus have none: the tool's words.
  assert.deepEqual(await p.$$eval("#panes button", (bs) => bs.map((b) => b.textContent)),
                   ["Online", "Diagnose", "Simulation"]);
  assert.equal(await p.textContent("#live-title"), "Beobachten");
  assert.equal(await p.textContent("#tree a[data-menu='matrix_parameters']"), "MATRIXGRUPPENWAHL");
  // Another language asked in the address wins over the server's.
  await p.goto(`${dev.server.base}?lang=fr`);
  await p.waitForSelector("body[data-ready='1']");
  assert.equal(await p.textContent("#status-caption"), "État de l'appareil");
  assert.deepEqual(await p.$$eval("#panes button", (bs) => bs.map((b) => b.textContent)),
                   ["Exploitation", "Diagnostic", "Simulation"]);
}));

test("a method's end is told in the page's language", () => page("lang-method", async (p) => {
  await p.click("#methods button[data-method='xy_table_X_meth']");
  await p.waitForSelector("#wizard-input input");
  await p.fill("#wizard-input input", "1.5");
  await p.click("#wizard-input button.choice");
  await p.waitForSelector("#wizard-end:not([hidden])");
  assert.equal(await p.textContent("#wizard-end"), "Die Methode ist beendet.");
  assert.equal(await p.textContent("#wizard-close"), "Schließen");
}));

test("a refused entry asks again and a refused write says why, in German", () => page("lang-refused", async (p) => {
  await p.click("#methods button[data-method='xy_table_X_meth']");
  await p.waitForSelector("#wizard-input input");
  for (const [typed, why] of [["abc", /^abgelehnt: "abc": keine Zahl\. Den Wert erneut eingeben\.$/],
                              ["99999", /^abgelehnt: "99999": außerhalb des Bereichs -19999 bis 19999\. Den Wert/]]) {
    await p.fill("#wizard-input input", typed);
    await p.click("#wizard-input button.choice");
    await p.waitForFunction((source) => new RegExp(source).test(document.querySelector("#wizard-input .refused")?.textContent ?? ""),
                            why.source);
    assert.equal(await p.isVisible("#wizard-end"), false);  // still asking
    assert.equal(await p.inputValue("#wizard-input input"), typed);
  }
  await p.click("#wizard-abort");
  await p.waitForSelector("#wizard-end:not([hidden])");
  await p.click("#wizard-close");

  const before = await readDamping();
  await p.click("#tree a:text-is('GRUNDABGLEICH')");
  const damping = p.locator('#items tr[data-name="level_damping"]');
  await damping.locator("button.edit").click();
  await damping.locator("input").fill("150");
  await h.sendEdit(p, damping);
  await p.waitForSelector("#message.error:not([hidden])");
  assert.match(await p.textContent("#message"), /liegt außerhalb seines Bereichs 0 bis 99 s; nichts geschrieben/);
  assert.equal(await readDamping(), before);
}));

test("the table is served in each of the module's languages, the server's own without one", async () => {
  const texts = async (query) => (await fetch(`${dev.server.base}api/texts${query}`)).json();
  assert.equal((await texts("")).lang, "de");
  assert.equal((await texts("")).texts["pane.diagnosis"], "Diagnose");
  assert.equal((await texts("?lang=en")).texts["method.finished"], "The method has finished.");
  assert.equal((await texts("?lang=fr")).texts.cancel, "Annuler");
  assert.equal((await texts("?lang=kt")).texts["pane.online"], "onnrainn");
  assert.equal((await fetch(`${dev.server.base}api/texts?lang=xx`)).status, 400);
});
