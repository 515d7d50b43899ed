// The server's API: each call one fetch, the answer's JSON or an Error with the server's reason and status.
import { state } from "./state.js";
import { withLang } from "./helpers.js";

async function call(path, form) {
  const init = form ? { method: "POST", body: new URLSearchParams(form),
                        headers: state.token ? { "X-Ddhost-Token": state.token } : {} } : {};
  const res = await fetch(path, init);
  const body = await res.json().catch(() => ({ error: `HTTP ${res.status}` }));
  if (!res.ok) throw Object.assign(new Error(body.error || `HTTP ${res.status}`), { status: res.status, body });
  return body;
}
const inLang = (path) => withLang(path, state.lang);

// The tool's own words in a language, or in the server's own (null).
export const texts = (lang) => call(lang ? withLang("/api/texts", lang) : "/api/texts");
export const identity = () => call(inLang("/api/identity"));
export const panes = () => call(inLang("/api/panes"));
export const menu = (std) => call(inLang(`/api/menu/${std}`));
export const methods = () => call(inLang("/api/methods"));
export const write = (name, value) => call(inLang("/api/write"), { name, value });
// Reads every value from the device again; the answer carries the server's count of changes.
export const refresh = () => call("/api/refresh");

// The method run: its texts are in the page's language where it is started or first followed; a poll only
// asks after it (and keeps the server from ending a run no page follows).
export const methodStart = (name) => call(inLang("/api/method/start"), { name });
export const methodFollow = () => call(inLang("/api/method"));
export const methodPoll = () => call("/api/method");
export const methodAnswer = (answer) => call("/api/method/answer", { answer: String(answer) });
export const methodAbort = () => call("/api/method/abort", {});

// The live readings as server-sent events.
export const liveEvents = () => new EventSource("/api/live");
