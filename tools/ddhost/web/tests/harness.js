// Starts `ddhost simulate` and `ddhost serve` on free loopback ports and Debian's chromium for the tests.
"use strict";
const { spawn, execFile } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { before, after } = require("node:test");
const { chromium } = require("playwright-core");

const ROOT = path.resolve(__dirname, "../../../..");
const DDHOST = process.env.DDHOST || path.join(ROOT, "build/bin/ddhost");
const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";

// The archive and the audit trail of the ddhosts a test run starts: its own, never the user's.
const testHome = fs.mkdtempSync(path.join(os.tmpdir(), "ddhost-page-"));
const testEnv = { ...process.env, QVR_ARCHIVE: path.join(testHome, "archive.db"), QVR_AUDIT: path.join(testHome, "audit.jsonl") };

// Runs a long-lived ddhost and resolves once a line of its output matches; one that does not start within 30 s
// (a loaded machine) is ended and the test fails.
function startDdhost(args, pattern) {
  return new Promise((resolve, reject) => {
    const child = spawn(DDHOST, args, { stdio: ["ignore", "pipe", "pipe"], env: testEnv });
    let out = "", err = "";
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`ddhost ${args.join(" ")} did not start: ${out}${err}`));
    }, 30000);
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(pattern);
      if (m) { clearTimeout(timer); resolve({ child, match: m, output: () => out }); }
    });
    child.stderr.on("data", (d) => { err += d; });
    child.on("exit", (code) => { clearTimeout(timer); reject(new Error(`ddhost ${args.join(" ")} exited ${code}: ${err}`)); });
  });
}

async function startSimulator() {
  const sim = await startDdhost(["simulate", "--listen", "127.0.0.1:0"], /on (127\.0\.0\.1:\d+)/);
  return { ...sim, url: `hartip://${sim.match[1]}` };
}

async function startServer(deviceUrl, extra = []) {
  const server = await startDdhost(["--device", deviceUrl, "serve", "--http", "127.0.0.1:0", ...extra],
                                   /serving (http:\/\/[^/\s]+\/)/);
  return { ...server, base: server.match[1] };
}

// Ends a started ddhost: SIGTERM, and SIGKILL when it has not gone after ten seconds.
function stop(proc) {
  if (!proc || proc.child.exitCode !== null || proc.child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const kill = setTimeout(() => proc.child.kill("SIGKILL"), 10000);
    proc.child.once("exit", () => { clearTimeout(kill); resolve(); });
    proc.child.kill("SIGTERM");
  });
}

// A ddhost that runs to its end; what it printed, or its error line. One that hangs is killed after a minute.
function runDdhost(...args) {
  return new Promise((resolve, reject) => {
    execFile(DDHOST, args, { timeout: 60000, killSignal: "SIGKILL", env: testEnv },
             (error, stdout, stderr) => error ? reject(new Error(stderr || error.message)) : resolve(stdout));
  });
}

// Calls `probe` until it returns something truthy, which it resolves to; fails after `within` ms.
async function until(probe, what, within = 30000) {
  const end = Date.now() + within;
  for (;;) {
    const got = await probe();
    if (got) return got;
    if (Date.now() > end) throw new Error(`${what}: not within ${within / 1000} s`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// `ddhost --device URL read NAME...` as the simulator answers it.
const readFromDevice = (deviceUrl, ...names) => runDdhost("--device", deviceUrl, "read", ...names);

async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "ddhost-chromium-"));
  // A fresh profile each run (Playwright passes it to chromium as --user-data-dir).
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: { width: 1400, height: 900 },
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  return { browser, close: async () => { await browser.close(); fs.rmSync(profile, { recursive: true, force: true }); } };
}

// Runs a test body with a fresh page; on failure the page is saved as failures/NAME.png.
async function withPage(browser, base, name, body) {
  const page = await browser.newPage();
  try {
    await page.goto(base);
    await page.waitForSelector("body[data-ready='1']", { timeout: 15000 });
    await body(page);
  } catch (err) {
    const dir = path.join(__dirname, "failures");
    fs.mkdirSync(dir, { recursive: true });
    await page.screenshot({ path: path.join(dir, `${name}.png`), fullPage: true }).catch(() => {});
    throw err;
  } finally {
    await page.close();
  }
}

// With UPDATE_SCREENSHOTS=1 the views the README shows are saved into docs/.
async function keepScreenshot(page, file) {
  if (process.env.UPDATE_SCREENSHOTS === "1") await page.screenshot({ path: path.join(ROOT, "docs", file) });
}

// Sends an open editor's value: the review the page shows first is confirmed; a value the server's check
// refuses gets no review, only the refusal.
async function sendEdit(page, row) {
  await row.locator("button.send").click();
  const confirm = row.locator(".review button.confirm");
  await Promise.race([confirm.waitFor(), page.waitForSelector("#message.error:not([hidden])")]);
  if (await confirm.count()) await confirm.click();
}

// A simulator, `ddhost serve` on it and chromium, started before a file's tests and stopped after them. With
// `unlock` the device's lock is opened first, so that its settings take writes.
function servedDevice({ unlock = false, serverArgs = [] } = {}) {
  const dev = {};
  const hook = { timeout: 90000 };  // starting three processes on a loaded machine; a hang fails here
  before(async () => {
    dev.sim = await startSimulator();
    if (unlock) await runDdhost("--device", dev.sim.url, "write", "security_locking=738");
    dev.server = await startServer(dev.sim.url, serverArgs);
    dev.chrome = await launchBrowser();
  }, hook);
  after(async () => {
    if (dev.chrome) await dev.chrome.close();
    await stop(dev.server);
    await stop(dev.sim);
  }, hook);
  dev.page = (name, body) => withPage(dev.chrome.browser, dev.server.base, name, body);
  return dev;
}

module.exports = { servedDevice, sendEdit, until, startSimulator, startServer, startDdhost, stop, runDdhost, readFromDevice, launchBrowser, withPage, keepScreenshot };
