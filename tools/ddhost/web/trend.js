// The trend: the primary value and the loop current over the last minutes, as an SVG drawing.
import { $, el } from "./dom.js";
import { trendScale, clockTime } from "./helpers.js";

const ns = "http://www.w3.org/2000/svg";
const mk = (tag, attrs, text) => {
  const e = document.createElementNS(ns, tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
};

// pts: the trend's points; pv and current: the live items they follow; observe: the observe menu for labels;
// lang: the page's language, for the times on the axis.
export function drawTrend(pts, pv, current, observe, lang) {
  const svg = $("trend");
  const W = 320, H = 190, L = 40, R = 36, T = 10, B = 24;
  const t0 = pts[0].t, t1 = Math.max(pts[pts.length - 1].t, t0 + 60000);
  const { lo, hi, digits } = trendScale(pts.map((p) => p.pv), pv.min_span);
  const x = (t) => L + (t - t0) / (t1 - t0) * (W - L - R);
  const y = (v, a, b) => T + (1 - (v - a) / (b - a)) * (H - T - B);
  const kids = [mk("rect", { x: L, y: T, width: W - L - R, height: H - T - B, fill: "none", stroke: "#d5dbe2" })];
  for (const f of [0, 0.5, 1]) {
    const v = lo + f * (hi - lo), yy = y(v, lo, hi);
    kids.push(mk("line", { x1: L, x2: W - R, y1: yy, y2: yy, stroke: "#eef1f4" }));
    kids.push(mk("text", { x: L - 4, y: yy + 4, "text-anchor": "end", "font-size": 10, fill: "#0b5cad" }, v.toFixed(digits)));
    const mA = 4 + f * 16;
    kids.push(mk("text", { x: W - R + 4, y: y(mA, 4, 20) + 4, "font-size": 10, fill: "#a15c00" }, mA.toFixed(0)));
  }
  svg.dataset.lo = String(lo);
  svg.dataset.hi = String(hi);
  kids.push(mk("text", { x: L, y: H - 6, "font-size": 10, fill: "#5d6b7a" }, clockTime(t0, lang)));
  kids.push(mk("text", { x: W - R, y: H - 6, "font-size": 10, fill: "#5d6b7a", "text-anchor": "end" }, clockTime(t1, lang)));
  kids.push(mk("polyline", { id: "trend-pv", fill: "none", stroke: "#0b5cad", "stroke-width": 2,
                             points: pts.map((p) => `${x(p.t).toFixed(1)},${y(p.pv, lo, hi).toFixed(1)}`).join(" ") }));
  const withCurrent = pts.filter((p) => p.mA !== null);
  kids.push(mk("polyline", { id: "trend-current", fill: "none", stroke: "#a15c00", "stroke-width": 1.5,
                             points: withCurrent.map((p) => `${x(p.t).toFixed(1)},${y(p.mA, 4, 20).toFixed(1)}`).join(" ") }));
  svg.replaceChildren(...kids);
  svg.dataset.points = String(pts.length);
  const label = (i) => { const m = observe && observe.items.find((o) => o.name === i.name); return (m ? m.label : i.label).trim(); };
  $("trend-legend").replaceChildren(el("span", { style: "--c:#0b5cad" }, `${label(pv)} (${pv.unit || ""})`),
    ...(current ? [el("span", { style: "--c:#a15c00" }, `${label(current)} (mA)`)] : []));
}
