// The universal view of a device no installed module describes (or of ours, served with --universal): the
// server's identity says "view": "universal". The page then shows that identity, read by ddhost from the
// universal commands, and the live values (PV, loop current, percent of range) with the status and the trend.
// The module's menus, methods and icons are not this device's: they are not shown.
import { $, el } from "./dom.js";
import { t } from "./words.js";

export const isUniversal = (identity) => Boolean(identity && identity.view === "universal");

// `onConform` starts the read-only conformance check: on the universal commands here, as the report says.
export function drawUniversal(id, onConform) {
  document.body.classList.add("universal");
  for (const hidden of ["device-icon", "maker-icon", "nav"]) $(hidden).hidden = true;
  $("menu-title").textContent = id.label;
  // What the page can and cannot do here, and where a write is made instead.
  $("notice").hidden = false;
  $("notice").textContent = t("universal.notice", id.where ? id.where.address : id.url);
  $("items").replaceChildren(
    el("h4", { class: "group" }, t("universal.identity")),
    el("table", { class: "values", id: "identity" }, ...id.items.map((i) =>
      el("tr", { "data-name": i.name }, el("td", { class: "label" }, i.label), el("td", { class: "value text" }, i.text)))),
    // (replaceChildren writes a null out as the text "null": without the action nothing is added.)
    ...(onConform ? [el("h4", { class: "group" }, t("conform.pane")),
                     el("button", { type: "button", id: "conform-open-universal", onclick: onConform }, t("conform.action"))] : []));
}

// A live reading with its items labelled in the page's language: the stream carries the server's, which another
// page may not share. The tool's table holds the label of each field name the host decodes; a name it lacks keeps
// the server's label.
export function inPageLanguage(live) {
  const label = (item) => {
    const key = `universal.field.${item.name.replace(/_(.)/g, (m, c) => c.toUpperCase())}`;
    const text = t(key);
    return text === key ? item.label : text;
  };
  return { ...live, items: live.items.map((i) => ({ ...i, label: label(i) })) };
}

// The live rows come with their labels in each reading; a value not read yet has no text.
export function drawUniversalLive(items) {
  $("live-title").textContent = t("universal.live");
  $("live-values").replaceChildren(...items.map((i) => el("tr", { "data-name": i.name },
    el("td", { class: "label" }, i.label), el("td", { class: "value" }, i.text ?? ""), el("td", { class: "unit" }, i.unit || ""))));
}
