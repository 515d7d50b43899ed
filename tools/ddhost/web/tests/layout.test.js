// The page at a phone's, a laptop's and a wide screen's width: nothing wider than the window (no sideways
// scrolling), the header's dark band behind all of its text, and an open editor never pushing the live panel
// off the screen. With UPDATE_SCREENSHOTS=1 each width is saved into docs/.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

const dev = h.servedDevice({ unlock: true });

// Every shown element that reaches past the window's edges, as "tag#id.class (left..right)"; the page's own
// scroll width beside them.
function overflow(p) {
  return p.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const out = [];
    for (const e of document.querySelectorAll("body *")) {
      const r = e.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      if (r.left < -0.5 || r.right > width + 0.5)
        out.push(`${e.tagName.toLowerCase()}${e.id ? "#" + e.id : ""}${e.className && typeof e.className === "string" ? "." + e.className : ""} (${Math.round(r.left)}..${Math.round(r.right)})`);
    }
    return { width, scroll: document.documentElement.scrollWidth, out };
  });
}

// Whether the header's band covers every piece of the header's text (its text would be light on light beyond).
function headerCovered(p) {
  return p.evaluate(() => {
    const band = document.getElementById("header").getBoundingClientRect();
    return [...document.querySelectorAll("#header *")].filter((e) => {
      const r = e.getBoundingClientRect();
      return r.width > 0 && (r.right > band.right + 0.5 || r.bottom > band.bottom + 0.5);
    }).map((e) => e.id || e.tagName);
  });
}

for (const width of [390, 1280, 1920]) {
  test(`at ${width} px nothing is wider than the window`, () => dev.page(`layout-${width}`, async (p) => {
    await p.setViewportSize({ width, height: 900 });
    await p.waitForSelector("#live-values tr td.value");
    const found = await overflow(p);
    assert.deepEqual(found.out, [], `wider than ${found.width} px`);
    assert.ok(found.scroll <= found.width, `the page scrolls sideways: ${found.scroll} > ${found.width}`);
    assert.deepEqual(await headerCovered(p), []);
    // One column on a phone: the menus, the values and the live panel one below the other.
    const left = async (sel) => (await p.locator(sel).boundingBox()).x;
    if (width < 700) assert.equal(await left("#content"), await left("#live"));
    else assert.ok(await left("#live") > await left("#content"));
    await h.keepScreenshot(p, `serve-${width}.png`);
  }));
}

test("an open editor leaves the live panel on the screen", () => dev.page("layout-editor", async (p) => {
  for (const width of [390, 1280]) {
    await p.setViewportSize({ width, height: 900 });
    await p.click("#tree a:text-is('DEVICE DATA')");
    const message = p.locator('#items tr[data-name="message"]');
    await message.locator("button.edit").click();
    await message.locator("input").fill("A LONG MESSAGE OF THIRTY TWO CHR");
    const found = await overflow(p);
    assert.deepEqual(found.out, [], `at ${width} px with the editor open`);
    if (width >= 700) {
      const live = await p.locator("#live").boundingBox();
      assert.ok(live.x + live.width <= width, `the live panel ends at ${live.x + live.width} px`);
    }
    await message.locator("button", { hasText: "Cancel" }).click();
  }
}));
