// The conformance report: the server's run of `conform` (read-only) as it goes, one block a command and index
// value with its checks (passed, failed with what was expected, what came and the bytes, skipped with why), and
// the summary line once it has ended. The report is the object `ddhost conform --json` prints; the page's own
// words come from the tool's table, the checks' details in the language the run was started in.
import { $, el } from "./dom.js";
import { t } from "./words.js";

// "command 144 (read_unit_parameter), variable_array_index 8"; the universal view's writes have no command.
export function caseTitle(c) {
  const head = c.command === null ? t("conform.writeCommands") : t("audit.command", c.command);
  return `${head}${c.name ? ` (${c.name})` : ""}${c.index !== null ? `, ${c.index_variable} ${c.index}` : ""}`;
}

// A case's outcome as its block shows it: failed when a check failed, skipped when none passed.
export function caseOutcome(c) {
  if (!c.passed) return "failed";
  return c.checks.some((k) => k.outcome === "passed") ? "passed" : "skipped";
}

function checkRow(k) {
  const what = `${k.check}${k.item ? ` ${k.item}` : ""}`;
  const detail = k.outcome === "failed" ? t("conform.expected", k.expected ?? "", k.got ?? "") : k.why ?? k.got;
  return el("li", { class: `check ${k.outcome}`, "data-check": k.check, "data-item": k.item ?? "", "data-outcome": k.outcome },
    el("span", { class: "outcome" }, t(`conform.${k.outcome}`)), " ", el("span", { class: "what" }, what),
    detail ? `: ${detail}` : "", k.bytes ? el("code", { class: "bytes" }, k.bytes) : null);
}

function caseBlock(c) {
  const outcome = caseOutcome(c);
  return el("details", { class: `case ${outcome}`, "data-command": c.command ?? "", "data-index": c.index ?? "",
                         ...(outcome === "failed" ? { open: "" } : {}) },
    el("summary", {}, el("span", { class: "mark" }, t(`conform.${outcome}`)), " ", caseTitle(c)),
    el("ul", { class: "checks" }, ...c.checks.map(checkRow)));
}

// Draws the run's state into its view above the menu shown, the summary line over the cases once ended. `again`
// starts another run; Close hides the view and calls `closed` (the run goes on at the server, and a press of the
// action shows it again).
export function drawConform(state, { again, closed }) {
  const view = $("conform-view");
  if (view.hidden || !view.firstChild) {
    view.hidden = false;
    view.replaceChildren(el("h3", { id: "conform-title" }), el("p", { class: "read-only", id: "conform-read-only" }),
      el("p", { class: "view-text", id: "conform-view-text" }), el("p", { class: "progress", id: "conform-progress" }),
      el("p", { class: "summary", id: "conform-summary" }), el("div", { class: "cases", id: "conform-cases" }),
      el("div", { class: "buttons" },
        el("button", { type: "button", id: "conform-again", onclick: again }),
        el("button", { type: "button", id: "conform-close", class: "close", onclick: () => { view.hidden = true; closed(); } })));
    view.scrollIntoView({ block: "start" });
  }
  // The page's own words each time: the language may have changed since the view was opened.
  $("conform-title").textContent = t("conform.pane");
  $("conform-read-only").textContent = t("conform.readOnly");
  $("conform-again").textContent = t("conform.action");
  $("conform-close").textContent = t("close");
  const report = state.report;
  const running = state.phase === "running";
  view.classList.toggle("running", running);
  $("conform-again").disabled = running;
  $("conform-view-text").textContent = report ? report.view_text : "";
  const p = state.progress;
  $("conform-progress").textContent = state.error ? state.error : running
    ? (p ? t("conform.progress", p.command, p.index !== null ? ` [${p.index}]` : "", p.done + 1, p.total,
             p.seconds_left !== null ? t("scan.left", p.seconds_left) : "") : t("running"))
    : "";
  $("conform-progress").classList.toggle("error", Boolean(state.error));
  $("conform-progress").hidden = !$("conform-progress").textContent;
  // Each case's block is drawn once, and again only when it changed (the checks across commands end the run):
  // a block the user opened or closed stays so while the run goes on.
  const box = $("conform-cases");
  const cases = report ? report.commands : [];
  cases.forEach((c, i) => {
    const sig = t("conform.passed") + JSON.stringify(c);  // drawn again in another language
    const old = box.children[i];
    if (old && old.dataset.sig === sig) return;
    const block = caseBlock(c);
    block.dataset.sig = sig;
    if (old) old.replaceWith(block); else box.append(block);
  });
  while (box.children.length > cases.length) box.lastChild.remove();
  const s = report && !running ? report.summary : null;
  const summary = $("conform-summary");
  summary.hidden = !s;
  summary.className = `summary ${s && s.failed === 0 ? "ok" : "bad"}`;
  summary.textContent = s ? t("conform.summary", s.checks, s.passed, s.failed, s.skipped, s.locked) : "";
}
