// The History pane: the configuration archive's snapshots of the served device (newest first, why, who, when and
// what changed in the module's words), any two compared, one compared with the device now, and one restored
// through the page's usual review of a configuration file (compare with the device, then download).
import { $, el, say } from "./dom.js";
import { t } from "./words.js";
import { withLang } from "./helpers.js";

async function getJson(path) {
  const res = await fetch(withLang(path, $("lang").value));
  const body = await res.json().catch(() => ({ error: `HTTP ${res.status}` }));
  if (!res.ok) throw new Error(body.error || `HTTP ${res.status}`);
  return body;
}

const withUnit = (text, unit) => (unit ? `${text} ${unit}` : text);

function changeRows(diff) {
  const rows = diff.changed.map((c) => el("li", { class: "change", "data-name": c.name },
    el("span", { class: "label" }, c.label), ": ", withUnit(c.old, c.old_unit), " → ", withUnit(c.new, c.new_unit),
    el("span", { class: "name" }, ` (${c.name})`), c.unit_changed ? el("span", { class: "mark" }, t("change.unitChanged", c.old_unit, c.new_unit)) : null));
  const only = (list, side) => list.map((c) => el("li", { class: "change only", "data-name": c.name },
    `${side}: `, el("span", { class: "label" }, c.label), ": ", withUnit(c.value, c.unit)));
  return [...rows, ...only(diff.only_a, "A"), ...only(diff.only_b, "B")];
}

const unchanged = (diff) => !diff.changed.length && !diff.only_a.length && !diff.only_b.length;

async function compare(a, b, onRestore) {
  try {
    const diff = await getJson(`/api/history/compare?a=${encodeURIComponent(a)}&b=${encodeURIComponent(b)}`);
    const restore = a.startsWith("@") && b === "device"
      ? [el("button", { type: "button", onclick: () => onRestore(a) }, t("history.restore"))] : [];
    $("history-compare").replaceChildren(el("h4", {}, `${a} → ${b === "device" ? t("history.deviceNow") : b}`),
      unchanged(diff) ? el("p", {}, t("history.same")) : el("ul", { class: "changes" }, ...changeRows(diff)), ...restore);
  } catch (err) { say(err.message, false); }
}

// Draws the pane into the content area; `review(file)` is the page's review of a configuration file.
export async function showHistory(review) {
  let h;
  try { h = await getJson("/api/history"); } catch (err) { say(err.message, false); return; }
  const restore = async (which) => {
    try {
      const res = await fetch(`/api/history/snapshot?id=${encodeURIComponent(which)}`);
      review(new File([await res.text()], `${which}.json`, { type: "application/json" }));
    } catch (err) { say(err.message, false); }
  };
  const snaps = h.devices.length ? h.devices[0].snapshots : [];
  const chosen = [];
  const pick = (id, box) => {
    if (box.checked) chosen.push(id); else chosen.splice(chosen.indexOf(id), 1);
    while (chosen.length > 2) document.querySelector(`input[data-snapshot="${chosen.shift()}"]`).checked = false;
    $("history-pair").disabled = chosen.length !== 2;
  };
  const list = snaps.map((s) => el("li", { class: "snapshot", "data-snapshot": s.id },
    el("label", {}, el("input", { type: "checkbox", "data-snapshot": s.id, onchange: (e) => pick(s.id, e.target) }),
      el("b", {}, ` @${s.id} `), `${s.taken_at.replace("T", " ").slice(0, 19)} · ${t(`why.${s.why.replace(/-(.)/g, (m, c) => c.toUpperCase())}`)} · ${s.user}@${s.host}`),
    s.first ? el("p", { class: "first" }, t("history.first")) : unchanged(s.changes)
      ? el("p", { class: "unchanged" }, t("history.unchanged")) : el("ul", { class: "changes" }, ...changeRows(s.changes)),
    el("button", { type: "button", class: "small", onclick: () => compare(`@${s.id}`, "device", restore) }, t("history.withDevice"))));
  $("menu-title").textContent = t("history.pane");
  $("items").replaceChildren(el("div", { class: "history", id: "history" },
    snaps.length ? el("ul", { class: "snapshots" }, ...list) : el("p", {}, t("history.none")),
    el("button", { type: "button", id: "history-pair", disabled: "", onclick: () => {
      const [x, y] = [...chosen].sort((p, q) => p - q);
      compare(`@${x}`, `@${y}`, restore);
    } }, t("history.compare")),
    el("div", { id: "history-compare", class: "history-compare" })));
}

// The pane's entry in the navigation, in the page's language.
export function captionHistory() { $("history-open").textContent = t("history.pane"); }
