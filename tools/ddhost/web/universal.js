// The universal view of a device no installed module describes (or of ours, served with --universal): the
// server's identity says "view": "universal". The page then shows that identity, read by ddhost from the
// universal commands, and the live values (PV, loop current, percent of range) with the status and the trend.
// The module's menus, methods and icons are not this device's: they are not shown.
import { $, el } from "./dom.js";
import { t } from "./words.js";

export const isUniversal = (identity) => Boolean(identity && identity.view === "universal");

export function drawUniversal(id) {
  document.body.classList.add("universal");
  for (const hidden of ["device-icon", "maker-icon", "nav"]) $(hidden).hidden = true;
  $("menu-title").textContent = id.label;
  $("items").replaceChildren(
    el("h4", { class: "group" }, t("universal.identity")),
    el("table", { class: "values", id: "identity" }, ...id.items.map((i) =>
      el("tr", { "data-name": i.name }, el("td", { class: "label" }, i.label), el("td", { class: "value" }, i.text)))));
}

// The live rows come with their labels in each reading; a value not read yet has no text.
export function drawUniversalLive(items) {
  $("live-title").textContent = t("universal.live");
  $("live-values").replaceChildren(...items.map((i) => el("tr", { "data-name": i.name },
    el("td", { class: "label" }, i.label), el("td", { class: "value" }, i.text ?? ""), el("td", { class: "unit" }, i.unit || ""))));
}
