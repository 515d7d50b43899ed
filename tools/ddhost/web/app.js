// The configurator page: everything it shows comes from the server's API over the module and the device. This
// entry module only wires the pieces: one store, the API bound to it, the flows with their views, and the
// page's fixed controls to the flows.
import { createStore } from "./store.js";
import { createApi } from "./api.js";
import { createView } from "./view.js";
import { createFlows } from "./flows.js";
import { LANGS } from "./words.js";
import { pageLang } from "./helpers.js";
import { $, say } from "./dom.js";
import { showHistory, captionHistory } from "./history.js";

const store = createStore();
const flows = createFlows(store, createApi(store.state), (handlers) => createView(store, handlers));

$("lang").addEventListener("change", () => flows.changeLanguage($("lang").value).then(captionHistory));
$("show-invalid").addEventListener("change", () => flows.showInvalid($("show-invalid").checked));
$("wizard-abort").addEventListener("click", () => flows.abortMethod());
$("wizard-close").addEventListener("click", () => { $("wizard").hidden = true; });
$("refresh").addEventListener("click", () => flows.refresh().catch((err) => say(err.message, false)));
$("trend-pause").addEventListener("click", () => flows.pauseTrend());
$("trend-window").addEventListener("change", () => flows.chooseTrendWindow(Number($("trend-window").value)));
$("trend-export").addEventListener("click", () => flows.exportTrend());
$("config-file").addEventListener("change", () => { const f = $("config-file").files[0]; if (f) flows.compareFile(f); });
$("history-open").addEventListener("click", () => showHistory((file) => flows.compareFile(file)));
$("conform-open").addEventListener("click", () => flows.startConform());

// The token comes once in the address's fragment and is kept for the tab. The address carries the language, so
// that a bookmark opens the page as it was; without one the page speaks the language the server was started with.
const hash = new URLSearchParams(location.hash.slice(1));
if (hash.get("token")) { sessionStorage.setItem("ddhost-token", hash.get("token")); history.replaceState(null, "", "/"); }
flows.start(sessionStorage.getItem("ddhost-token"), pageLang(new URLSearchParams(location.search).get("lang"), LANGS))
  .then(captionHistory).catch((err) => say(err.message, false));
