// The server's API: each call one fetch, the answer's JSON or an Error with the server's reason and status. Bound
// to the store's state for the token and the page's language.
import { withLang } from "./helpers.js";

export function createApi(state) {
  async function call(path, form) {
    // A form, or a text sent as it is (a configuration file's JSON).
    const sent = form === undefined ? undefined : typeof form === "string" ? form : new URLSearchParams(form);
    const headers = { ...(state.token ? { "X-Ddhost-Token": state.token } : {}),
                      ...(typeof form === "string" ? { "Content-Type": "application/json" } : {}) };
    const init = form !== undefined ? { method: "POST", body: sent, headers } : {};
    const res = await fetch(path, init);
    const body = await res.json().catch(() => ({ error: `HTTP ${res.status}` }));
    if (!res.ok) throw Object.assign(new Error(body.error || `HTTP ${res.status}`), { status: res.status, body });
    return body;
  }
  const inLang = (path) => withLang(path, state.lang);

  // The tool's own words in a language, or in the server's own (null).
  const texts = (lang) => call(lang ? withLang("/api/texts", lang) : "/api/texts");
  const identity = () => call(inLang("/api/identity"));
  const panes = () => call(inLang("/api/panes"));
  const menu = (std) => call(inLang(`/api/menu/${std}`));
  const methods = () => call(inLang("/api/methods"));
  const write = (name, value) => call(inLang("/api/write"), { name, value });
  // The module's check of a value as a write would send it, nothing sent: the review's old and new values.
  const check = (name, value) => call(inLang("/api/check"), { name, value });
  // Configurations: the device's values as `ddhost upload` saves them, a file compared with the device, a file's
  // differing settings written.
  const CONFIG_PATH = "/api/config";
  const compare = (fileText) => call(inLang("/api/config/compare"), fileText);
  const download = (fileText) => call(inLang("/api/config/download"), fileText);
  // Reads every value from the device again; the answer carries the server's count of changes.
  const refresh = () => call("/api/refresh");
  // Reads the named variables from the device again (the open menu's).
  const read = (names) => call(inLang(`/api/read?names=${names.map(encodeURIComponent).join(",")}`));

  // The method run: its texts are in the page's language where it is started or first followed; a poll only
  // asks after it (and keeps the server from ending a run no page follows).
  const methodStart = (name) => call(inLang("/api/method/start"), { name });
  const methodFollow = () => call(inLang("/api/method"));
  const methodPoll = () => call("/api/method");
  const methodAnswer = (answer) => call("/api/method/answer", { answer: String(answer) });
  const methodAbort = () => call("/api/method/abort", {});

  // Conform: the device checked against its description, read-only; the run's state holds the cases so far.
  const conformStart = () => call(inLang("/api/conform/start"), {});
  const conformState = () => call("/api/conform");

  // The live readings as server-sent events.
  const liveEvents = () => new EventSource("/api/live");

  return { texts, identity, panes, menu, methods, write, check, CONFIG_PATH, compare, download, refresh, read, methodStart,
           methodFollow, methodPoll, methodAnswer, methodAbort, conformStart, conformState, liveEvents };
}
