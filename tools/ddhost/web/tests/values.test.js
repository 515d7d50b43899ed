// Values typed on the page, read by the server's one set of value rules: text lengths from the module's types,
// numbers by the page's language (the decimal comma of German read, never dropped), a refused entry kept in its
// editor, and what was written shown at full precision beside its display.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

const dev = h.servedDevice({ unlock: true });
const page = dev.page;
const openMenu = (p, label) => p.click(`#tree a:text-is("${label}")`);
const row = (p, name) => p.locator(`#items tr[data-name="${name}"]`);
const deviceValue = async (name) =>
  JSON.parse(await h.runDdhost("--device", dev.sim.url, "read", "--json", name)).values[name].value;
const inGerman = async (p) => {
  await p.selectOption("#lang", "de");
  await p.waitForSelector("#tree a:text-is('GRUNDABGLEICH')");
};

// Sends a number through the damping's editor; the editor's row.
async function typeDamping(p, menu, text) {
  await openMenu(p, menu);
  const damping = row(p, "level_damping");
  await damping.locator("button.edit").click();
  await damping.locator("input").fill(text);
  await h.sendEdit(p, damping);
  return damping;
}

test("the editors offer the characters the device holds", () => page("lengths", async (p) => {
  const menu = await p.evaluate(async () => (await fetch("/api/menu/3")).json());
  const edit = (name) => {
    const found = [];
    JSON.stringify(menu, (k, v) => { if (v && v.name === name && v.edit) found.push(v.edit); return v; });
    return found[0];
  };
  assert.equal(edit("descriptor").length, 16);
  assert.equal(edit("message").length, 32);
  assert.equal(edit("tag").length, 8);
  await openMenu(p, "DEVICE DATA");
  for (const [name, length] of [["descriptor", "16"], ["message", "32"]]) {
    await row(p, name).locator("button.edit").click();
    assert.equal(await row(p, name).locator("input").getAttribute("maxlength"), length);
    await row(p, name).locator("button", { hasText: "Cancel" }).click();
  }
}));

test("a decimal comma on the German page is a decimal comma", () => page("comma-de", async (p) => {
  await inGerman(p);
  await typeDamping(p, "GRUNDABGLEICH", "4,5");
  await p.waitForSelector("#message.ok");
  // The display format shows whole seconds; what was written stands beside it. The command in German words.
  assert.match(await p.textContent("#message"), /\(= 4[.,]5\) — Kommando \d+: /);
  assert.equal(await deviceValue("level_damping"), 4.5);
}));

test("a refused number keeps its editor, what was typed and the device as it was", () => page("refused-kept", async (p) => {
  const before = await deviceValue("level_damping");
  // English writes no decimal comma: refused with the reason, never read as 45.
  for (const [text, why] of [["7,5", /decimal separator as a point/], ["150", /outside its range 0 to 99 s; nothing written/]]) {
    const damping = await typeDamping(p, "CALIBRATION", text);
    await p.waitForFunction((source) => new RegExp(source).test(document.querySelector("#message.error")?.textContent),
                            why.source);
    assert.equal(await damping.locator("input").inputValue(), text);
    await damping.locator("button", { hasText: "Cancel" }).click();
  }
  assert.equal(await deviceValue("level_damping"), before);
}));
