// The few DOM tools every drawing uses.

export const $ = (id) => document.getElementById(id);

export const el = (tag, props = {}, ...kids) => {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === "class") e.className = v; else if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
    else if (v !== undefined && v !== null) e.setAttribute(k, v);
  }
  for (const kid of kids) if (kid !== null && kid !== undefined) e.append(kid);
  return e;
};

export function say(text, ok) {
  const m = $("message");
  m.hidden = false; m.textContent = text; m.className = `message ${ok ? "ok" : "error"}`;
}
