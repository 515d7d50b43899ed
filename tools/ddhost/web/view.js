// Drawing the page from the store's state: the header, the panes and menus with their rows and editors, the live
// panel's values and the method's wizard. The views are bound to a store and to the handlers of what a click
// starts at the server: startMethod(name), submitEdit(item, input, tr), answerMethod(answer), downloadFile().
// A click that only changes what is shown (a pane, a menu, an editor) is a named update of the store.
import { $, el } from "./dom.js";
import { t } from "./words.js";
import { numberForEditor, findMenu, treePanes, observePane, subMenus, menuValues, methodsShown,
         clockTime, homeItems, writesDecimalComma, TREND_WINDOWS } from "./helpers.js";

export function createView(store, handlers) {
  const state = store.state;

  // ---- header --------------------------------------------------------------------------------

  function drawIdentity(id) {
    const tag = id.items.find((i) => i.name === "tag");
    $("device-name").textContent = id.device_name;
    $("maker").textContent = id.manufacturer;
    $("tag").textContent = tag ? tag.text.trim() : "";
    $("tag-label").textContent = tag ? tag.label : t("tag");
    document.title = `${id.device_name} — ${tag ? tag.text.trim() : ""}`;
    drawWhere(id.where);
    drawLock(id.lock);
  }

  // Where the device is: its address, or plainly that it is the in-process simulation.
  function drawWhere(where) {
    const w = $("where");
    w.className = `where${where && where.simulation ? " simulation" : ""}`;
    if (!where || where.file) { w.textContent = ""; return; }
    w.textContent = where.simulation ? t("cli.simulationNotice")
      : t("where.device", where.address) + (where.poll_address ? `, ${t("where.poll", where.poll_address)}` : "");
  }

  // The lock as a state in the header; while locked, where it is opened (the menu that lists it) and a button
  // that goes there. The module's help for the lock, where it has one, is the state's tooltip. Drawn again
  // with each reload of the identity.
  function drawLock(lock = state.identity && state.identity.lock) {
    const box = $("lock-box");
    box.hidden = !lock;
    if (!lock) return;
    box.classList.toggle("locked", lock.locked);
    $("lock-caption").textContent = lock.label.trim();
    $("lock-state").textContent = lock.locked ? t("lock.locked") : t("lock.open");
    $("lock-state").title = lock.help ? lock.help.trim() : "";
    const place = lock.menus.map((m) => m.label.trim()).join(" › ");
    $("lock-how").textContent = lock.locked ? t("lock.how", lock.label.trim(), place) : "";
    $("lock-how").hidden = !lock.locked;
    const last = lock.menus[lock.menus.length - 1];
    $("lock-go").hidden = !last;
    if (last) {
      $("lock-go").textContent = t("lock.go", last.label.trim());
      $("lock-go").onclick = () => handlers.openLock();
    }
  }

  // Goes to the menu that lists the lock and opens the lock's editor there.
  function showLock() {
    const lock = state.identity && state.identity.lock;
    const last = lock && lock.menus[lock.menus.length - 1];
    if (!last || !state.menus[lock.std]) return;
    store.paneChosen(lock.std);
    store.menuChosen(last.name);
    drawPanes(); drawTree(); drawItems();
    const tr = document.querySelector(`#items tr[data-name="${lock.name}"]`);
    if (!tr) return;
    tr.scrollIntoView({ block: "center" });
    tr.querySelector("button.edit")?.click();
  }

  // When the shown menu's values were read, and how often they are read again; marked where older than that.
  function drawReadAt(readAt, every, now) {
    const line = $("read-at");
    if (state.offline || !readAt) { line.textContent = ""; return; }
    const old = every && now - readAt > 2 * every;
    line.textContent = `${t("readAt", clockTime(readAt, state.lang))}${every ? ` · ${t("readEvery", every / 1000)}` : ""}` +
      (old ? ` · ${t("valuesOld", (2 * every) / 1000)}` : "");
    line.classList.toggle("old", Boolean(old));
    $("items").classList.toggle("old", Boolean(old));
  }

  function drawLiveReadAt(time) {
    $("live-read-at").textContent = time ? t("readAt", clockTime(time, state.lang)) : "";
  }

  function showConnection(live) {
    const c = $("conn");
    if (state.offline) {
      c.textContent = `${t("file")}: ${state.identity.url.replace(/^file:/, "")}`;
      c.className = "conn file";
      $("status").replaceChildren(el("li", { class: "fine" }, t("needsDevice")));
      return;
    }
    // Values shown while the device does not answer are what it held then: greyed, and the header says since when.
    if (live.connected) { c.textContent = t("online"); c.title = ""; }
    else lost(live.error);
    c.className = `conn ${live.connected ? "online" : "offline"}`;
    document.body.classList.toggle("stale", !live.connected);
    const list = $("status");
    list.replaceChildren(...(live.status.length ? live.status.map((s) => el("li", { class: "set" }, s))
                                                 : [el("li", { class: "fine" }, t("fine"))]));
  }

  // One line, whatever the link said: the link's own message is the banner's tooltip. Since when: the store's.
  function lost(why) {
    const when = clockTime(state.lostSince, state.lang);
    $("conn").textContent = t("lostSince", when);
    $("conn").title = why || "";
    $("conn").className = "conn offline";
    document.body.classList.add("stale");
  }

  function applyWords() {
    $("status-caption").textContent = t("status");
    $("lang-caption").textContent = t("lang");
    $("invalid-caption").textContent = t("invalid");
    $("methods-caption").textContent = t("methods");
    $("wizard-abort").textContent = t("abort");
    $("wizard-close").textContent = t("close");
    $("refresh").textContent = t("refresh");
    $("home-pv-caption").textContent = t("home.pv");
    $("home-percent-caption").textContent = t("home.percent");
    $("home-current-caption").textContent = t("home.current");
    $("trend-pause").textContent = state.trendPaused ? t("trend.resume") : t("trend.pause");
    $("trend-window-caption").textContent = t("trend.window");
    $("trend-export").textContent = t("trend.export");
    $("trend-window").replaceChildren(...TREND_WINDOWS.map((m) =>
      el("option", { value: m, ...(m * 60000 === state.trendWindow ? { selected: "" } : {}) }, t("trend.minutes", m))));
    $("config-caption").textContent = t("config");
    $("config-upload").textContent = t("config.upload");
    $("config-compare-caption").textContent = t("config.compare");
    $("conform-caption").textContent = t("conform.pane");
    $("conform-open").textContent = t("conform.action");
    document.documentElement.lang = state.lang;
  }

  // ---- menus ---------------------------------------------------------------------------------

  // A pane that needs a device is shown, disabled, saying so.
  function drawPanes() {
    $("panes").replaceChildren(...treePanes(state.panes).filter((p) => state.menus[p.std] || !p.available).map((p) => p.available
      ? el("button", { class: p.std === state.pane ? "active" : "", "data-std": p.std,
                       onclick: () => { store.paneChosen(p.std); drawPanes(); drawTree(); drawItems(); } },
           state.menus[p.std].label.trim())
      : el("button", { "data-std": p.std, disabled: "", title: t("needsDevice") },
           `${p.label.trim()} (${t("needsDevice")})`)));
  }

  function drawTree() {
    const root = state.menus[state.pane];
    if (!root) return;
    const branch = (menu) => el("li", {},
      el("a", { class: menu.name === state.menu ? "active" : "", "data-menu": menu.name,
                onclick: () => { store.menuChosen(menu.name); drawTree(); drawItems(); } },
         menu.label.trim() || menu.name),
      ...(subMenus(menu).length ? [el("ul", {}, ...subMenus(menu).map(branch))] : []));
    $("tree").replaceChildren(el("ul", {}, branch(root)));
  }

  function drawItems() {
    const menu = findMenu(state.menus[state.pane], state.menu);
    if (!menu) return;
    $("menu-title").textContent = menu.label.trim();
    const blocks = [];
    const table = (items) => el("table", { class: "values" }, ...items.map(row));
    const direct = menuValues(menu);
    if (direct.length) blocks.push(table(direct));
    for (const sub of subMenus(menu)) {
      blocks.push(el("h4", { class: "group" }, sub.label.trim()));
      const values = menuValues(sub);
      if (values.length) blocks.push(table(values));
      const deeper = subMenus(sub);
      if (deeper.length) blocks.push(el("div", { class: "submenus" }, ...deeper.map((d) =>
        el("a", { onclick: () => { store.menuChosen(d.name); drawTree(); drawItems(); } }, d.label.trim()))));
    }
    $("items").replaceChildren(...blocks);
  }

  function row(item) {
    if (item.kind === "method")
      return el("tr", { "data-name": item.name }, el("td", { class: "label" }, item.label.trim()), el("td"), el("td"),
                el("td", { class: "mark" }, state.offline
                  ? el("span", { class: "ro" }, t("needsDevice"))
                  : el("button", { class: "edit", onclick: () => handlers.startMethod(item.name) }, t("run"))));
    if (item.missing) return el("tr");
    if (!item.valid && !state.showInvalid) return el("tr", { hidden: "" });
    const tr = el("tr", { "data-name": item.name, class: item.valid ? "" : "invalid" },
      el("td", { class: "label" }, item.label.trim()),
      // A text may wrap between its words on a phone; a number never breaks.
      el("td", { class: typeof item.value === "string" ? "value text" : "value" }, item.display),
      el("td", { class: "unit" }, item.unit || ""));
    let mark;
    const why = readOnlyWhy(item);
    if (!item.valid) mark = el("span", { class: "ro" }, t("unavailable"));
    else if (item.edit) mark = el("button", { class: "edit", onclick: () => openEditor(tr, item) }, t("edit"));
    else if (why) mark = el("button", { class: "ro", title: why.text, onclick: () => toggleWhy(tr, why) }, t("ro"));
    else mark = el("span", { class: "ro" }, item.write_only ? t("wo") : t("ro"));
    tr.append(el("td", { class: "mark" }, mark));
    return tr;
  }

  // Why a setting cannot be written now: the lock's words where the identity lists it among those the lock holds
  // (with the way there), else the server's reason.
  function readOnlyWhy(item) {
    const why = item.access && item.access.why;
    if (!why) return null;
    const lock = state.identity && state.identity.lock;
    const place = lock && lock.locked && (lock.gated || []).includes(item.name) && lock.menus[lock.menus.length - 1];
    return place ? { text: t("lock.row", place.label.trim()), place } : { text: `${item.label.trim()} ${why}` };
  }

  // The reason under a read-only row, opened and closed by its mark.
  function toggleWhy(tr, why) {
    const next = tr.nextElementSibling;
    if (next && next.classList.contains("why")) { next.remove(); return; }
    const go = why.place ? el("button", { class: "lock-go", onclick: () => handlers.openLock() }, t("lock.go", why.place.label.trim())) : null;
    tr.after(el("tr", { class: "why" }, el("td", { colspan: "4" }, why.text, go)));
  }

  function drawMethods(methods) {
    if (state.offline) {
      $("methods").replaceChildren(el("li", { class: "needs-device" }, t("needsDevice")));
      return;
    }
    $("methods").replaceChildren(...methodsShown(methods, state.showInvalid).map((m) =>
      el("li", {}, el("button", { "data-method": m.name, onclick: () => handlers.startMethod(m.name),
                                  ...(m.valid ? {} : { disabled: "" }) }, m.label.trim()))));
  }

  // ---- editing -------------------------------------------------------------------------------

  function openEditor(tr, item) {
    const e = item.edit;
    let input, hint = "";
    if (e.kind === "enum") {
      input = el("select", { name: "value" }, ...e.options.map((o) =>
        el("option", { value: o.value, ...(o.value === item.value ? { selected: "" } : {}) }, o.text.trim())));
    } else if (e.kind === "number") {
      // A text field: a number field drops what it cannot read (a decimal comma in an English browser), and the
      // server reads the number by the page's language.
      input = el("input", { name: "value", type: "text", inputmode: e.integer ? "numeric" : "decimal",
                            value: numberForEditor(item.value, e.decimal_comma) });
      if (e.min !== undefined && e.max !== undefined) hint = `${t("range")} ${e.min} … ${e.max}`;
    } else if (e.kind === "date") {
      input = el("input", { name: "value", type: "text", inputmode: "numeric", maxlength: 10, value: (item.plain || "").trim() });
      hint = t("allow.date");
    } else {
      input = el("input", { name: "value", type: "text", maxlength: e.length, value: (item.value ?? "").trimEnd() });
      input.addEventListener("input", () => { input.value = input.value.toUpperCase(); });
      hint = `≤ ${e.length} ${t("chars")}, A–Z 0–9 @ [ \\ ] ^ _ ! # % & ( ) * + , - . / : ; < = > ?`;
    }
    // A changed entry is a new one: the old entry's refusal and review no longer speak of it.
    input.addEventListener("input", () => {
      if ($("message").classList.contains("error")) $("message").hidden = true;
      tr.querySelector(".review")?.remove();
    });
    input.addEventListener("change", () => tr.querySelector(".review")?.remove());
    const cell = tr.children[1];
    store.editorOpened(item.name);
    tr.classList.add("editing");
    tr.querySelector("button.edit").hidden = true;
    const send = el("button", { class: "send", onclick: () => handlers.submitEdit(item, input, tr) }, t("send"));
    const cancel = el("button", { onclick: () => { store.editorClosed(); drawItems(); } }, t("cancel"));
    // The module's help for the variable, as `ddhost help` shows it, beside its editor.
    // (replaceChildren would write a null out as the text "null": a variable without help adds nothing.)
    const help = typeof item.help === "string" && item.help.trim() ? el("div", { class: "help-text" }, item.help.trim()) : "";
    cell.replaceChildren(el("div", { class: "editor" }, input, send, cancel, hint ? el("span", { class: "hint" }, hint) : null), help);
    input.focus();
  }

  // The review before a write: the value now and the value to write, each with its unit, as the server's check
  // gives them. Write sends it; Back returns to the editor as it was.
  // One review per value: a newer entry's review replaces the one before. The editor stays, so that the
  // entry can still be changed (which takes the review away).
  function drawReview(tr, item, review, onWrite) {
    const editor = tr.querySelector(".editor");
    tr.querySelectorAll(".review").forEach((old) => old.remove());
    const unit = review.unit ? ` ${review.unit}` : "";
    const shown = (v) => `${v.text.trim()}${unit}${v.exact ? ` (= ${v.exact})` : ""}`;
    const box = el("div", { class: "review" },
      el("span", { class: "change" }, `${review.label.trim()}: ${shown(review.old)} → ${shown(review.new)}`),
      el("span", {}, el("button", { class: "confirm", onclick: () => { box.remove(); onWrite(); } }, t("review.write")), " ",
         el("button", { class: "back", onclick: () => { box.remove(); editor.querySelector("input, select")?.focus(); } }, t("review.back"))));
    editor.after(box);
  }

  // ---- live panel ----------------------------------------------------------------------------

  function drawLiveLabels() {
    const observe = observePane(state.panes);
    $("live").classList.toggle("needs-device", Boolean(observe && !observe.available));
    if (observe && !observe.available) {
      $("live-title").textContent = observe.label.trim();
      $("live-values").replaceChildren(el("tr", {}, el("td", { class: "needs-device" }, t("needsDevice"))));
      return;
    }
    if (!state.observe) return;
    $("live-title").textContent = state.observe.label.trim();
    const vars = state.observe.items.filter((i) => i.kind === "variable");
    $("live-values").replaceChildren(...vars.map((v) => el("tr", { "data-name": v.name },
      el("td", { class: "label" }, v.label.trim()), el("td", { class: "value" }, v.text), el("td", { class: "unit" }, v.unit || ""))));
  }

  function drawLiveValues(items) {
    for (const item of items) {
      const tr = document.querySelector(`#live-values tr[data-name="${item.name}"]`);
      if (tr && item.text !== undefined) { tr.children[1].textContent = item.text; tr.children[2].textContent = item.unit || ""; }
    }
  }

  // ---- methods -------------------------------------------------------------------------------

  function drawMethod(m) {
    $("wizard").hidden = false;
    $("wizard-title").textContent = m.label.trim();
    const p = m.prompt;
    $("wizard-prompt").textContent = p ? p.text : (m.phase === "ended" ? "" : t("running"));
    // A step the method has shown before goes round until Abort: the page says so beside it.
    $("wizard-abort-ends").hidden = !(p && p.repeats);
    $("wizard-abort-ends").textContent = t("method.abortEnds", t("abort"));
    const box = $("wizard-input");
    const key = `${m.step}`;
    if (box.dataset.step !== key) {
      box.dataset.step = key;
      const kids = [];
      if (p && p.kind === "select") p.options.forEach((o, i) => kids.push(el("button", { class: "choice", onclick: () => handlers.answerMethod(i) }, o.trim())));
      if (p && p.kind === "acknowledge") kids.push(el("button", { class: "choice", onclick: () => handlers.answerMethod("ok") }, t("ok")));
      if (p && p.kind === "edit") {
        // Asked again after a refused entry: what was typed stays to be mended, the server says why.
        const typed = p.refused ? box.querySelector("input")?.value : undefined;
        // A number pre-filled as the language writes it: the server reads the answer by the same language.
        const shown = typeof p.value === "number" ? numberForEditor(p.value, writesDecimalComma(state.lang)) : p.value;
        const input = el("input", { name: "value", value: typed ?? shown ?? "", "aria-label": p.label ?? "" });
        const send = () => handlers.answerMethod(input.value);
        input.addEventListener("keydown", (ev) => { if (ev.key === "Enter") send(); });
        kids.push(el("label", {}, `${(p.label ?? "").trim()} `, input), p.unit ? el("span", { class: "unit" }, p.unit) : null,
                  el("button", { class: "choice", onclick: send }, t("ok")));
        if (p.allowed) kids.push(el("div", { class: "allowed" }, t("cli.allowed", `${p.allowed}${p.unit ? " " + p.unit : ""}`)));
        if (p.refused) kids.push(el("div", { class: "refused" }, t("entry.refused", p.refused)));
      }
      box.replaceChildren(...kids.filter(Boolean));
      box.querySelector("input")?.focus();
    }
    $("wizard-log").replaceChildren(...m.log.map((l) => el("li", {}, l)));
    const ended = m.phase === "ended";
    $("wizard-end").hidden = !ended;
    $("wizard-end").textContent = m.end || "";
    // What the run changed of the device's settings, as read back at its end.
    const written = m.written || [];
    $("wizard-written").hidden = !ended;
    const refused = (m.refused || []).map((line) => el("li", { class: "refused" }, t("method.refusedBy", line)));
    $("wizard-written").replaceChildren(...(written.length ? written.map((line) => el("li", {}, `${t("written")}: ${line}`))
                                                           : [el("li", {}, t("method.nothingWritten"))]), ...refused);
    $("wizard-abort").hidden = ended;
    $("wizard-close").hidden = !ended;
  }

  // ---- home view -----------------------------------------------------------------------------

  // The primary value, its percent of range, the loop current and the status together.
  function drawHome(live) {
    const home = homeItems(live);
    $("home").hidden = !home;
    if (!home) return;
    const text = (i) => (i && i.text !== undefined ? i.text.trim() : "");
    $("home-pv").textContent = text(home.pv);
    $("home-pv-unit").textContent = home.pv?.unit || "";
    $("home-percent").textContent = text(home.percent);
    const pct = typeof home.percent?.value === "number" ? Math.max(0, Math.min(100, home.percent.value)) : 0;
    $("home-percent-bar").style.width = `${pct}%`;
    $("home-current").textContent = text(home.current);
    $("home-status").replaceChildren(...(live.status.length ? live.status.map((s) => el("li", { class: "set" }, s))
                                                            : [el("li", { class: "fine" }, t("fine"))]));
  }

  // ---- configurations ------------------------------------------------------------------------

  // A file compared with the device, by label with units; the download is offered where settings differ.
  function drawCompare(name, result) {
    const unit = (u) => (u ? ` ${u}` : "");
    const note = { differs: "", follows: ` (${t("config.follows")})`, unknown: ` (${t("config.unknown")})`,
      not_applicable: ` (${t("config.notApplicable")})` };
    const rows = result.items.map((i) => el("tr", { "data-name": i.name },
      el("td", {}, i.label.trim() + note[i.kind]), el("td", { class: "device" }, `${i.device.trim()}${i.device ? unit(i.device_unit) : ""}`),
      el("td", {}, "→"), el("td", { class: "file" }, `${i.file.trim()}${unit(i.file_unit)}`)));
    const blocks = [el("h3", {}, `${t("config")}: ${name}`)];
    if (rows.length) {
      blocks.push(el("table", { class: "compare" },
        el("tr", {}, el("th", {}, ""), el("th", {}, t("config.device")), el("th", {}, ""), el("th", {}, t("config.file"))), ...rows));
      blocks.push(el("p", {}, `${result.unchanged} ${t("unchanged")}`));
      if (result.items.some((i) => i.kind === "differs" || i.kind === "follows") && !state.offline)
        blocks.push(el("button", { id: "config-download", onclick: () => handlers.downloadFile() }, t("config.download")));
    } else {
      blocks.push(el("p", { class: "same" }, `${t("config.same")} (${result.unchanged} ${t("unchanged")})`));
    }
    showConfig(blocks);
  }

  function drawDownloaded(result) {
    showConfig([el("ul", { class: "written" }, ...result.items.map((i) => el("li", { class: i.outcome }, i.line)))]);
  }

  // The comparison and the download's report stand above the menu shown, until closed: a reload of the menus
  // leaves them.
  function showConfig(blocks) {
    const view = $("config-view");
    view.hidden = false;
    view.replaceChildren(...blocks, el("button", { class: "close", onclick: () => { view.hidden = true; } }, t("close")));
  }

  return { showLock, drawReadAt, drawLiveReadAt, drawIdentity, showConnection, lost, applyWords, drawPanes, drawTree, drawItems, drawMethods, drawReview,
           drawLiveLabels, drawLiveValues, drawMethod, drawHome, drawCompare, drawDownloaded };
}
