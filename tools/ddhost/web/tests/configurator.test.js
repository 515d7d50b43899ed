// The configurator page in Debian's chromium against `ddhost serve` and `ddhost simulate`.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

const dev = h.servedDevice();
const page = dev.page;
const treeLabels = (p) => p.$$eval("#tree a", (as) => as.map((a) => a.textContent));
const openMenu = (p, label) => p.click(`#tree a:text-is("${label}")`);
const row = (p, name) => p.locator(`#items tr[data-name="${name}"]`);

test("the title, header and tree come from the module, in English and in German", () => page("tree", async (p) => {
  assert.match(await p.title(), /^Nivoraptel S \/ QK 5x \/ V1\.x — NIVO-01$/);
  assert.equal(await p.textContent("#tag"), "NIVO-01");
  assert.equal(await p.textContent("#conn"), "online");
  assert.equal(await p.getAttribute("#device-icon", "src"), "/api/icon/device.png");
  assert.ok(await p.$eval("#device-icon", (img) => img.naturalWidth === 48));
  assert.deepEqual((await treeLabels(p)).slice(0, 4), ["Online", "MATRIX GROUP SEL.", "CALIBRATION", "LINEARIZATION"]);
  // Values sit beside their units; read-only items say so.
  await openMenu(p, "CALIBRATION");
  const full = row(p, "full_value");
  assert.deepEqual(await full.locator("td").allTextContents(), ["FULL CALIBRATION", "5.000", "m", "read only"]);

  await p.selectOption("#lang", "de");
  await p.waitForFunction(() => document.querySelector("#tree a[data-menu='matrix_parameters']").textContent === "MATRIXGRUPPENWAHL");
  assert.deepEqual((await treeLabels(p)).slice(0, 4), ["Online", "MATRIXGRUPPENWAHL", "GRUNDABGLEICH", "LINEARISIERUNG"]);
  await p.waitForSelector("#methods button[data-method='press_meth']:text-is('MAX. DRUCK')");
  assert.equal(await p.textContent("#status-caption"), "Gerätestatus");
}));

test("invalid items are hidden until the switch shows them greyed", () => page("invalid", async (p) => {
  await openMenu(p, "EXTENDED CAL.");
  assert.equal(await row(p, "dry_calibration_unit").isVisible(), false);
  await p.check("#show-invalid");
  await p.waitForSelector("#items tr.invalid[data-name='dry_calibration_unit']");
  assert.match(await row(p, "dry_calibration_unit").textContent(), /unavailable/);
}));

test("an enumeration edit is written, read back and seen on the simulator", () => page("edit", async (p) => {
  await openMenu(p, "LINEARIZATION");
  await row(p, "linearization_mode").locator("button.edit").click();
  const select = row(p, "linearization_mode").locator("select");
  const options = await select.locator("option").allTextContents();
  assert.ok(options.includes("ACTIVATE TABLE"), options.join("|"));
  await select.selectOption({ label: "ACTIVATE TABLE" });
  await h.keepScreenshot(p, "serve-edit.png");
  await row(p, "linearization_mode").locator("button.send").click();
  await row(p, "linearization_mode").locator(".review button.confirm").click();
  await p.waitForSelector("#message.ok");
  assert.match(await p.textContent("#message"), /LINEARIZATION = ACTIVATE TABLE — command 145: No specific error/);
  await p.waitForFunction(() => document.querySelector("#items tr[data-name='linearization_mode'] td.value")?.textContent.trim() === "ACTIVATE TABLE");
  assert.match(await h.readFromDevice(dev.sim.url, "linearization_mode"), /ACTIVATE TABLE/);
}));

test("edits the module or the device refuses are said so and change nothing", () => page("refused", async (p) => {
  await openMenu(p, "SERVICE/SIMULATION");
  const lock = row(p, "security_locking");
  const before = await lock.locator("td.value").textContent();
  await lock.locator("button.edit").click();
  assert.match(await lock.locator(".hint").textContent(), /0 … 19999/);
  await lock.locator("input").fill("50000");
  await lock.locator("button.send").click();
  await p.waitForSelector("#message.error");
  assert.match(await p.textContent("#message"), /outside its range 0 to 19999/);
  // The server checks with the module as well, whatever a page sends.
  const direct = await p.evaluate(async () => {
    const r = await fetch("/api/write", { method: "POST", body: new URLSearchParams({ name: "security_locking", value: "50000" }) });
    return { status: r.status, body: await r.json() };
  });
  assert.equal(direct.status, 422);
  assert.match(direct.body.error, /SECURITY LOCKING is outside its range 0 to 19999; nothing written/);
  assert.match(await h.readFromDevice(dev.sim.url, "security_locking"), new RegExp(before.trim()));

  // The descriptor is write protected by the device's lock: the device's own answer is shown.
  await openMenu(p, "DEVICE DATA");
  const descriptor = row(p, "descriptor");
  await descriptor.locator("button.edit").click();
  assert.equal(await descriptor.locator("input").getAttribute("maxlength"), "16");
  await descriptor.locator("input").fill("tank 2");
  assert.equal(await descriptor.locator("input").inputValue(), "TANK 2");
  await descriptor.locator("button.send").click();
  await descriptor.locator(".review button.confirm").click();
  // The banner still shows the refusal before; wait for the device's answer to replace it.
  await p.waitForFunction(() => /the device refused/.test(document.querySelector("#message.error")?.textContent ?? ""));
  assert.match(await p.textContent("#message"), /the device refused Descriptor: Access restricted \(response code 16\)/);
  assert.equal(await descriptor.locator("input").inputValue(), "TANK 2");  // kept to be sent again
  assert.match(await h.readFromDevice(dev.sim.url, "descriptor"), /LEVEL TANK 1/);
}));

test("an open editor stays open while another client changes the device", () => page("editing", async (p) => {
  await openMenu(p, "DEVICE DATA");
  const message = row(p, "message");
  await message.locator("button.edit").click();
  await message.locator("input").fill("KEPT WHILE TYPING");
  const points = Number(await p.getAttribute("#trend", "data-points"));
  // Another client's write, refused by the locked device, still moves what pages reload on.
  const status = await p.evaluate(async () => (await fetch("/api/write", {
    method: "POST", body: new URLSearchParams({ name: "descriptor", value: "LEVEL TANK 1" }) })).status);
  assert.equal(status, 409);
  await p.waitForFunction((n) => Number(document.querySelector("#trend").dataset.points) >= n + 2, points);
  assert.equal(await message.locator("input").inputValue(), "KEPT WHILE TYPING");
  // Closed, the editor's row is drawn again and the reload comes with the next live values.
  await message.locator("button:text-is('Cancel')").click();
  assert.equal(await message.locator("input").count(), 0);
}));

test("a reload already under way when an editor opens leaves the editor open", () => page("reload", async (p) => {
  await openMenu(p, "DEVICE DATA");
  // The menus the page reloads on another client's change are held until the editor is open.
  let release, reloading;
  const held = new Promise((r) => { release = r; });
  const asked = new Promise((r) => { reloading = r; });
  await p.route("**/api/panes*", async (route) => { reloading(); await held; await route.continue(); });
  const status = await p.evaluate(async () => (await fetch("/api/write", {
    method: "POST", body: new URLSearchParams({ name: "descriptor", value: "LEVEL TANK 1" }) })).status);
  assert.equal(status, 409);
  await asked;
  const message = row(p, "message");
  await message.locator("button.edit").click();
  await message.locator("input").fill("TYPED DURING A RELOAD");
  const done = p.waitForResponse((r) => r.url().includes("/api/methods"));
  release();
  await done;
  await p.unroute("**/api/panes*");
  const points = Number(await p.getAttribute("#trend", "data-points"));
  await p.waitForFunction((n) => Number(document.querySelector("#trend").dataset.points) >= n + 1, points);
  assert.equal(await message.locator("input").inputValue(), "TYPED DURING A RELOAD");
  await message.locator("button:text-is('Cancel')").click();
  assert.equal(await message.locator("input").count(), 0);
}));

test("a method runs as a wizard: live display, Abort, the abort processing's choice, the end in words", () => page("method", async (p) => {
  await p.click("#methods button[data-method='press_meth']");
  await p.waitForSelector("#wizard:not([hidden])");
  assert.equal(await p.textContent("#wizard-title"), "MAX. PRESSURE");
  await p.waitForFunction(() => /MAX\. PRESSURE\s+>\s*[\d.]+ mbar/.test(document.querySelector("#wizard-prompt").textContent));
  // The display goes round until Abort: the page says so, naming the button.
  await p.waitForSelector("#wizard-abort-ends:not([hidden])");
  assert.equal(await p.textContent("#wizard-abort-ends"), "This step goes on until you press Abort.");
  await p.click("#wizard-abort");
  await p.waitForSelector("#wizard-input button.choice");
  assert.equal(await p.textContent("#wizard-prompt"), "Reset value?");
  assert.deepEqual(await p.locator("#wizard-input button.choice").allTextContents(), ["Yes", "No"]);
  await h.keepScreenshot(p, "serve-method.png");
  await p.click("#wizard-input button.choice:text-is('Yes')");
  await p.waitForSelector("#wizard-end:not([hidden])");
  assert.equal(await p.textContent("#wizard-end"), "The method was aborted; its abort processing has run.");
  // "Reset value? Yes" wrote, and the locked device refused it: said after the Abort as well.
  assert.deepEqual(await p.locator("#wizard-written li").allTextContents(),
                   ["Nothing was written to the device.", "The device refused: command 145: Access restricted"]);
  await p.click("#wizard-close");
  assert.equal(await p.isVisible("#wizard"), false);
}));

test("a method's value entry takes the value and the run finishes", () => page("method-edit", async (p) => {
  await p.click("#methods button[data-method='xy_table_X_meth']");
  await p.waitForSelector("#wizard-input input");
  await p.fill("#wizard-input input", "1.5");
  await p.click("#wizard-input button.choice");
  await p.waitForSelector("#wizard-end:not([hidden])");
  assert.equal(await p.textContent("#wizard-end"), "The method has finished.");
  // The locked device refused the point: the end says what it refused and that nothing was written.
  assert.deepEqual(await p.locator("#wizard-written li").allTextContents(),
                   ["Nothing was written to the device.", "The device refused: command 145: Access restricted"]);
  assert.deepEqual(await p.locator("#wizard-log li").allTextContents(), ["command 145: Access restricted"]);
}));

test("the live panel shows the observe menu and its trend moves", () => page("live", async (p) => {
  const labels = await p.$$eval("#live-values td.label", (tds) => tds.map((t) => t.textContent));
  assert.deepEqual(labels, ["MEASURED VALUE", "SENSOR PRESSURE", "MEASURED LEVEL", "MEASURED TEMP.", "CURRENT"]);
  await p.waitForFunction(() => Number(document.querySelector("#trend").dataset.points) >= 3, null, { timeout: 15000 });
  const first = await p.getAttribute("#trend-current", "points");
  await p.waitForFunction((f) => document.querySelector("#trend-current").getAttribute("points") !== f, first, { timeout: 10000 });
  const current = await p.textContent("#live-values tr[data-name='output_current'] td.value");
  assert.ok(Number(current) >= 3.8 && Number(current) <= 20.5, current);
  assert.match(await p.textContent("#trend-legend"), /MEASURED VALUE \(m\).*CURRENT \(mA\)/);
  await openMenu(p, "CALIBRATION");
  await h.keepScreenshot(p, "serve-main.png");
}));

test("beyond the default loopback address writes need the token; foreign origins and bad requests get a 4xx", async () => {
  const guarded = await h.startDdhost(["--device", dev.sim.url, "serve", "--http", "127.0.0.2:0"],
                                      /serving (http:\/\/[^/\s]+\/)\n.*token ([0-9a-f]{32})/s);
  try {
    const [, base, token] = guarded.match;
    const write = (headers, body = "name=security_locking&value=50000") =>
      fetch(`${base}api/write`, { method: "POST", headers: { "Content-Type": "application/x-www-form-urlencoded", ...headers }, body });
    const without = await write({});
    assert.equal(without.status, 401);
    assert.match((await without.json()).error, /needs the server's token/);
    assert.equal((await write({ "X-Ddhost-Token": "0".repeat(32) })).status, 401);
    assert.equal((await write({ "X-Ddhost-Token": token })).status, 422);  // past the token: the module's check
    assert.equal((await write({ "X-Ddhost-Token": token, Origin: "http://evil.example" })).status, 403);
    const oversized = await write({ "X-Ddhost-Token": token }, "name=x&value=" + "A".repeat(64 * 1024));
    assert.equal(oversized.status, 413);
    const missing = await write({ "X-Ddhost-Token": token }, "value=1");
    assert.equal(missing.status, 400);
    assert.match((await missing.json()).error, /missing parameter "name"/);
    assert.equal((await fetch(`${base}api/menu/3?lang=xx`)).status, 400);
    assert.equal((await fetch(`${base}api/identity`)).status, 200);  // still serving
    // In the browser, the page takes the token from the address ddhost printed.
    await h.withPage(dev.chrome.browser, `${base}#token=${token}`, "token", async (p) => {
      const r = await p.evaluate(async () => (await fetch("/api/method/abort", { method: "POST",
        headers: { "X-Ddhost-Token": sessionStorage.getItem("ddhost-token") }, body: "" })).status);
      assert.equal(r, 409);  // accepted past the token: no method is running
    });
  } finally {
    await h.stop(guarded);
  }
});

test("a request for another host name is refused (no rebinding)", async () => {
  // A raw request: Node's fetch does not send a Host header of the caller's choosing.
  const http = require("node:http");
  const { status, body } = await new Promise((resolve, reject) => {
    const url = new URL(dev.server.base);
    http.get({ host: url.hostname, port: url.port, path: "/api/identity", headers: { Host: "attacker.example" } }, (res) => {
      let text = "";
      res.setEncoding("utf8");
      res.on("data", (d) => { text += d; });
      res.on("end", () => resolve({ status: res.statusCode, body: text }));
    }).on("error", reject);
  });
  assert.equal(status, 403);
  assert.match(JSON.parse(body).error, /this server answers requests for/);
});

test("a running method shows in another tab, which can abort it", () => page("method-elsewhere", async (p) => {
  const first = await dev.chrome.browser.newPage();
  try {
    await first.goto(dev.server.base);
    await first.waitForSelector("body[data-ready='1']");
    await first.click("#methods button[data-method='press_meth']");
    await first.waitForSelector("#wizard:not([hidden])");
    // This page was open before the run began: the live values bring it.
    await p.waitForSelector("#wizard:not([hidden]) #wizard-abort:not([hidden])");
    assert.equal(await p.textContent("#wizard-title"), "MAX. PRESSURE");
    await p.click("#wizard-abort");
    await p.click("#wizard-input button.choice:text-is('Yes')");
    await p.waitForSelector("#wizard-end:not([hidden])");
    assert.equal(await p.textContent("#wizard-end"), "The method was aborted; its abort processing has run.");
  } finally {
    await first.close();
  }
}));

test("a method whose tab was closed is ended by the server", async () => {
  const own = await h.startServer(dev.sim.url, ["--method-timeout", "2"]);
  try {
    const tab = await dev.chrome.browser.newPage();
    await tab.goto(own.base);
    await tab.waitForSelector("body[data-ready='1']");
    await tab.click("#methods button[data-method='press_meth']");
    await tab.waitForSelector("#wizard:not([hidden])");
    await tab.close();
    // Asking after the method would count as following it: a write is refused (409) while it runs, and taken once
    // the server has ended it.
    const write = () => fetch(`${own.base}api/write`, { method: "POST", body: new URLSearchParams({ name: "message", value: "FREE AGAIN" }) });
    const taken = await h.until(async () => { const r = await write(); return r.status !== 409 && r; }, "the orphaned method ended");
    assert.equal(taken.status, 200, JSON.stringify(await taken.json()));
    const m = await (await fetch(`${own.base}api/method`)).json();
    assert.equal(m.phase, "ended");
    assert.ok(m.log.includes("No page has followed the method for 2 s: aborted."), m.log.join("|"));
    assert.match(await h.readFromDevice(dev.sim.url, "message"), /FREE AGAIN/);
  } finally {
    await h.stop(own);
  }
});

test("values another host writes are shown; a lost device greys them and says since when", async () => {
  const ownSim = await h.startSimulator();
  const own = await h.startServer(ownSim.url);
  const p = await dev.chrome.browser.newPage();
  try {
    await p.goto(own.base);
    await p.waitForSelector("body[data-ready='1']");
    await openMenu(p, "DEVICE DATA");
    // The first change sets the device's configuration-changed bit: the page reads it without being asked.
    await h.runDdhost("--device", ownSim.url, "write", 'message="FROM ANOTHER HOST"');
    await p.waitForFunction(() => /FROM ANOTHER HOST/.test(document.querySelector(`#items tr[data-name="message"] td.value`).textContent));
    // The bit stays on: the next change shows on Refresh, and in a page opened afterwards.
    await h.runDdhost("--device", ownSim.url, "write", 'message="SECOND CHANGE"');
    await p.click("#refresh");
    await p.waitForFunction(() => /SECOND CHANGE/.test(document.querySelector(`#items tr[data-name="message"] td.value`).textContent));
    await h.runDdhost("--device", ownSim.url, "write", 'message="THIRD CHANGE"');
    await p.reload();
    await p.waitForSelector("body[data-ready='1']");
    await openMenu(p, "DEVICE DATA");
    assert.match(await p.textContent(`#items tr[data-name="message"] td.value`), /THIRD CHANGE/);

    await h.stop(ownSim);
    await p.waitForSelector("body.stale");
    assert.match(await p.textContent("#conn"), /^no connection since \d{1,2}:\d\d:\d\d/);
    assert.equal(await p.$eval("#live-values td.value", (td) => getComputedStyle(td).fontStyle), "italic");
  } finally {
    await p.close();
    await h.stop(own);
    await h.stop(ownSim);
  }
});
