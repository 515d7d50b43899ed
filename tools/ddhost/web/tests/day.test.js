// A technician's day on the page: the header says which device it is and whether it is locked (and where to
// open it), the values shown stay fresh while the configuration-changed bit hides another host's change, and a
// value has one pending review, the newest entry's.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

// A locked device: its settings are read only until the lock is opened.
const dev = h.servedDevice();
const row = (p, name) => p.locator(`#items tr[data-name="${name}"]`);
const deviceValue = async (name) =>
  JSON.parse(await h.runDdhost("--device", dev.sim.url, "read", "--json", name)).values[name].value;

test("the header names the device's address; without --device, the in-process simulation", async () => {
  await dev.page("where", async (p) => {
    assert.equal(await p.textContent("#where"), `device at ${dev.sim.url}`);
    assert.equal(await p.getAttribute("#where", "class"), "where");
  });
  const own = await h.startDdhost(["serve", "--http", "127.0.0.1:0"], /serving (http:\/\/[^/\s]+\/)/);
  try {
    await h.withPage(dev.chrome.browser, own.match[1], "where-simulation", async (p) => {
      assert.equal(await p.textContent("#where"), "in-process simulation: nothing is sent to a device");
      assert.ok(await p.locator("#where.simulation").isVisible());
    });
  } finally {
    await h.stop(own);
  }
});

test("a locked device shows the lock, why a setting is read only and where to open it", () => dev.page("lock", async (p) => {
  assert.equal(await p.textContent("#lock-state"), "Locked");
  assert.equal(await p.textContent("#lock-caption"), "SECURITY LOCKING");
  assert.match(await p.textContent("#lock-how"),
               /^settings are read only: enter the unlock code in SECURITY LOCKING \(Online › MATRIX GROUP SEL\. › SERVICE\/SIMULATION\)$/);
  // A read-only setting says why, with the way to the lock.
  await p.click("#tree a:text-is('CALIBRATION')");
  const damping = row(p, "level_damping");
  await damping.locator("button.ro").click();
  const why = p.locator("#items tr.why");
  assert.equal(await why.locator("td").evaluate((td) => td.firstChild.textContent),
               "read only while the device is locked: unlock in SERVICE/SIMULATION");
  await why.locator("button.lock-go").click();
  // There the lock's editor is open: the unlock code opens the device, and the header says so.
  assert.equal(await p.textContent("#menu-title"), "SERVICE/SIMULATION");
  const lock = row(p, "security_locking");
  await lock.locator("input").fill("738");
  await h.sendEdit(p, lock);
  await p.waitForSelector("#message.ok");
  await h.until(async () => (await p.textContent("#lock-state")) === "Unlocked", "the header shows the lock open", 10000);
  assert.equal(await p.locator("#lock-how").isVisible(), false);
}));

test("with the configuration-changed bit on, another host's write shows within the stated interval", () => dev.page("fresh", async (p) => {
  await p.click("#tree a:text-is('DEVICE DATA')");
  // The bit is on (the lock was written above): the pane says when it read its values and how often it does.
  const line = await h.until(async () => {
    const text = await p.textContent("#read-at");
    return /every \d+ s/.test(text) && text;
  }, "the pane states its interval", 10000);
  const every = Number(/every (\d+) s/.exec(line)[1]);
  assert.ok(every >= 1 && every <= 10, line);
  assert.match(line, /^read at \d\d:\d\d:\d\d · read again every \d+ s while the configuration-changed bit is on$/);
  const descriptor = await deviceValue("descriptor");
  const written = descriptor.trim() === "FROM OUTSIDE" ? "FROM ELSEWHERE" : "FROM OUTSIDE";
  await h.runDdhost("--device", dev.sim.url, "write", `descriptor=${written}`);
  const since = Date.now();
  // The stated interval, with 5 s over for the next live reading and the read itself on a loaded machine.
  await h.until(async () => (await row(p, "descriptor").locator("td.value").textContent()).trim() === written,
                "the page shows the other host's descriptor", every * 1000 + 5000);
  assert.ok(Date.now() - since <= every * 1000 + 5000);
  assert.equal(await p.locator("#read-at.old").count(), 0);
}));

test("two entries leave one review, and Write writes the newer", () => dev.page("one-review", async (p) => {
  await p.click("#tree a:text-is('CALIBRATION')");
  const damping = row(p, "level_damping");
  await damping.locator("button.edit").click();
  const input = damping.locator("input");
  // A refused entry's error goes when the entry changes.
  await input.fill("150");
  await damping.locator("button.send").click();
  await p.waitForSelector("#message.error:not([hidden])");
  await input.fill("1.5");
  assert.equal(await p.locator("#message").isHidden(), true);
  await damping.locator("button.send").click();
  await damping.locator(".review").waitFor();
  await input.fill("6");
  assert.equal(await damping.locator(".review").count(), 0, "a changed entry takes the old review away");
  await damping.locator("button.send").click();
  await h.until(async () => /→ 6 s/.test((await damping.locator(".review .change").allTextContents()).join("|")),
                "the newer entry's review", 10000);
  assert.equal(await damping.locator(".review").count(), 1);
  await damping.locator(".review button.confirm").click();
  await p.waitForSelector("#message.ok");
  assert.equal(await deviceValue("level_damping"), 6);
  // No help text: nothing, not "null".
  assert.doesNotMatch(await p.textContent("#items"), /null/);
}));
