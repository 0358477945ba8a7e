// Renders every layer of Brandle's face alone at 1x, 2x and 3x into art/,
// writes art/art.json (rects from each layer's rendered ink, snapped outward
// to whole design pixels), previews into tools/art/preview/, and checks that
// the layers cut from a drawing line up with it.
import { Resvg } from "@resvg/resvg-js";
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import * as fs from "node:fs";
import * as path from "node:path";
import { fileURLToPath } from "node:url";
import * as S from "./scene.mjs";

const here = path.dirname (fileURLToPath (import.meta.url));
const artDir = path.resolve (here, "../../art");
const previewDir = path.join (here, "preview");
const SOURCES = ["package-lock.json", "package.json", "render.mjs", "scene.mjs"];

// ------------------------------------------------------------- the drawings
function page (P, omit = new Set()) {
  const parts = [];
  const add = (key, markup) => { if (! omit.has (key)) parts.push (markup); };
  add ("background", S.background());
  add ("speaker", S.speakerCabinet());
  add ("cone", S.cone());
  S.flapShapes().forEach ((fl, k) => add ("flap" + k, fl.svg));
  add ("cable", S.cable());
  add ("valve", S.valveGlass());
  add ("transformer", S.transformer());
  add ("knob", S.knobCollar());
  add ("coals", S.coalBed());
  add ("grate", S.grate());
  if (P === "Well") [0, 1, 2].forEach (i => add ("flame" + i, S.flame (i)));
  add ("steak", S.steak (P));
  [0, 1].forEach (e => { add ("eye" + e, S.eyeWhite (e, P)); add ("pupil" + e, S.pupil (e)); });
  add ("mouth", S.mouth (0, P));
  add ("thermometer", S.thermometer());
  S.dripSpots (P).forEach ((d, j) => add ("drip" + j, S.drip (d, P)));
  S.smokePuffs (P).forEach ((m, k) => add ("smoke" + k, m));
  add ("grill", S.grillBox());
  add ("indicator", S.indicatorBase());
  add ("words", S.wordBand (P));
  return parts.join ("\n");
}

function svg (content, [x, y, w, h], scale) {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${w * scale}" height="${h * scale}" viewBox="${x} ${y} ${w} ${h}">${S.defs()}${content}</svg>`;
}

const OPTIONS = { font: { loadSystemFonts: true, defaultFontFamily: "DejaVu Sans" }, shapeRendering: 2 };
const CANVAS = [0, 0, 560, 560];

// Every picture is drawn on the whole canvas and then cut to its rect: light
// blurred past a layer's ink, or lying outside a small view of a page, is then
// drawn exactly as it is on the page (and the renderer never meets a filter
// wholly outside its view). The cut is a second render of the first as an
// image moved by whole pixels, which copies its pixels unchanged.
function render (content, rect, scale) {
  const full = new Resvg (svg (content, CANVAS, scale), OPTIONS).render();
  if (rect.every ((v, i) => v === CANVAS[i])) return full;
  const [x, y, w, h] = rect;
  const uri = "data:image/png;base64," + Buffer.from (full.asPng()).toString ("base64");
  return new Resvg (`<svg xmlns="http://www.w3.org/2000/svg" width="${w * scale}" height="${h * scale}" viewBox="0 0 ${w * scale} ${h * scale}">`
                    + `<image x="${-x * scale}" y="${-y * scale}" width="${560 * scale}" height="${560 * scale}" href="${uri}" image-rendering="optimizeSpeed"/></svg>`,
                    OPTIONS).render();
}

// The layer's ink on the canvas, in whole design pixels (outward). A blurred
// glow fades out over many pixels too faint to see; its rect stops where it
// drops under 3/255, so that the editor does not composite invisible pixels.
const FAINT_GLOW = 2;
function inkRect (content) {
  const img = render (content, [0, 0, 560, 560], 3), px = img.pixels, w = img.width, h = img.height;
  const faint = content.includes ("filter=") ? FAINT_GLOW : 0;
  let x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++)
      if (px[(y * w + x) * 4 + 3] > faint) { if (x < x0) x0 = x; if (x > x1) x1 = x; if (y < y0) y0 = y; if (y > y1) y1 = y; }
  if (x1 < 0) throw new Error ("a layer has no ink");
  const rx = Math.floor (x0 / 3), ry = Math.floor (y0 / 3);
  return [rx, ry, Math.min (560, Math.ceil ((x1 + 1) / 3)) - rx, Math.min (560, Math.ceil ((y1 + 1) / 3)) - ry];
}

const union = (a, b) => {
  const x = Math.min (a[0], b[0]), y = Math.min (a[1], b[1]);
  return [x, y, Math.max (a[0] + a[2], b[0] + b[2]) - x, Math.max (a[1] + a[3], b[1] + b[3]) - y];
};
const grow = (r, d) => { const x = Math.max (0, r[0] - d), y = Math.max (0, r[1] - d); return [x, y, Math.min (560, r[0] + r[2] + d) - x, Math.min (560, r[1] + r[3] + d) - y]; };

// ----------------------------------------------------------------- the list
// kind: "cut" (lifted from the drawing: must line up with it), "patch" (the
// drawing with something removed), "overlay" (light and motion added on top).
function layers () {
  const list = [];
  // `above`: what the editor draws over this layer, whose pixels the alignment check leaves out.
  // `omit`: the part of the drawing this layer is (a cut) or removes (a patch).
  const L = (name, content, kind, rect = null, rectKey = name, above = "", omit = []) => list.push ({ name, content, kind, rect, rectKey, above, omit });
  let mouthRect = null;
  for (const P of S.PAGES) for (let k = 0; k < 12; k++) mouthRect = mouthRect ? union (mouthRect, inkRect (S.mouth (k, P))) : inkRect (S.mouth (k, P));
  for (let k = 0; k < 12; k++) mouthRect = union (mouthRect, inkRect (S.mouthWarm (k)));

  for (const P of S.PAGES) {
    ["A", "B", "C"].forEach ((g, i) => L ("coals" + g + P, S.coalsGlow (i, P), "overlay"));
    ["A", "B", "C"].forEach ((g, i) => L ("glisten" + g + P, S.glisten (i, P), "overlay"));
    L ("indicator" + P, S.indicatorGlow(), "overlay");
    L ("valveHot" + P, S.valveHot(), "overlay");
    L ("valveDim" + P, S.valveDim(), "overlay");
    L ("transformer" + P, S.transformer(), "cut", null, "transformer" + P, "", ["transformer"]);
    L ("cable" + P, S.cable(), "cut", null, "cable" + P, S.transformer(), ["cable"]);
    const behindRect = grow (union (inkRect (S.transformer()), inkRect (S.cable())), 4);
    L ("behind" + P, page (P, new Set (["transformer", "cable"])), "patch", behindRect, "behind" + P, "", ["transformer", "cable"]);
    L ("cone" + P, S.cone(), "cut", null, "cone" + P, S.flapShapes().map (fl => fl.svg).join (""), ["cone"]);
    for (let k = 0; k < 12; k++) L ("mouth" + P + k, S.mouth (k, P), k === 0 ? "cut" : "overlay", mouthRect, "mouth" + P, "", ["mouth"]);
    [0, 1].forEach (e => { L ("eye" + P + e, S.eyeWhite (e, P), "overlay"); L ("pupil" + P + e, S.pupil (e), "cut", null, "pupil" + P + e, "", ["pupil" + e]); });
    S.flapShapes().forEach ((fl, k) => L ("flap" + P + k, fl.svg, "cut", null, "flap" + P + k, "", ["flap" + k]));
    S.dripSpots (P).forEach ((d, j) => {
      const r = inkRect (S.drip (d, P));
      L ("drip" + P + j, S.drip (d, P), "cut", r, "drip" + P + j, "", ["drip" + j]);
      L ("dripBehind" + P + j, page (P, new Set (["drip" + j])), "patch", r, "dripBehind" + P + j, "", ["drip" + j]);
    });
    // Soft smoke is translucent: drawn over the drawing it thickens, so it is not checked.
    S.smokePuffs (P).forEach ((m, k) => L ("smoke" + P + k, m, "translucent"));
  }
  L ("warmRare", S.warmGlow(), "overlay");
  for (let k = 0; k < 12; k++) L ("mouthWarm" + k, S.mouthWarm (k), "overlay", mouthRect, "mouthRare");
  [0, 1, 2].forEach (i => L ("flameWell" + i, S.flame (i), "cut", null, "flameWell" + i, "", ["flame" + i]));
  [0, 1, 2, 3].forEach (i => L ("spark" + i, S.spark (i), "overlay"));
  return list;
}

// --------------------------------------------------------------------- main
function sourceHash () {
  const lines = SOURCES.map (f => f + ":" + createHash ("sha256").update (fs.readFileSync (path.join (here, f))).digest ("hex") + "\n").join ("");
  return createHash ("sha256").update (lines).digest ("hex");
}

function writePng (name, scale, png) { fs.writeFileSync (path.join (artDir, `${name}@${scale}x.png`), png); }

function alignment (baseImg, layerImg, rect, expectedImg, maskImg) {
  // Premultiplied "layer over base" against the expected drawing inside the
  // rect, leaving out pixels that something drawn later covers (maskImg).
  const w = baseImg.width, lp = layerImg.pixels, pp = baseImg.pixels, ep = expectedImg.pixels, mp = maskImg?.pixels;
  let worst = 0, sum = 0, n = 0;
  for (let y = 0; y < rect[3]; y++)
    for (let x = 0; x < rect[2]; x++) {
      const li = (y * rect[2] + x) * 4, pi = ((rect[1] + y) * w + rect[0] + x) * 4;
      if (mp && mp[li + 3] > 0) continue;
      const a = lp[li + 3] / 255;
      for (let c = 0; c < 3; c++) {
        const over = lp[li + c] + pp[pi + c] * (1 - a), d = Math.abs (over - ep[pi + c]);
        worst = Math.max (worst, d); sum += d; n++;
      }
    }
  return { worst, mean: n > 0 ? sum / n : 0 };
}

const started = Date.now();
fs.mkdirSync (artDir, { recursive: true });
fs.mkdirSync (previewDir, { recursive: true });
for (const f of fs.readdirSync (artDir)) if (f.endsWith (".png")) fs.unlinkSync (path.join (artDir, f));

const layout = {};
const pageNames = { Rare: "panel", Medium: "pageMedium", Well: "pageWell" };
const pageImages = {};
for (const P of S.PAGES) {
  for (const scale of [1, 2, 3]) writePng (pageNames[P], scale, render (page (P), [0, 0, 560, 560], scale).asPng());
  pageImages[P] = render (page (P), [0, 0, 560, 560], 1);
  fs.writeFileSync (path.join (previewDir, `${P.toLowerCase()}-at-rest.png`), pageImages[P].asPng());
}

// The inserts are drawn at their fixed places: N-x pictures are N times their size, rounded.
for (const [name, rect, draw] of [["knob", S.KNOB, S.knobInsert], ["blend", S.BLEND, S.blendInsert]])
  for (const scale of [1, 2, 3]) {
    const px = Math.round (rect[2] * scale);
    const r = new Resvg (`<svg xmlns="http://www.w3.org/2000/svg" width="${px}" height="${px}" viewBox="0 0 ${rect[2]} ${rect[2]}">${draw (rect[2])}</svg>`);
    writePng (name, scale, r.render().asPng());
  }

const problems = [];
let alignmentWorst = 0;
const all = layers();
for (const layer of all) {
  if (process.env.ART_DEBUG) fs.writeSync (2, layer.name + "\n");
  const rect = layer.rect ?? inkRect (layer.content);
  if (! layout[layer.rectKey]) layout[layer.rectKey] = rect;
  for (const scale of [1, 2, 3]) writePng (layer.name, scale, render (layer.content, rect, scale).asPng());
  if (layer.kind === "cut" || layer.kind === "patch") {
    const P = S.PAGES.find (p => layer.name.includes (p)) ?? "Well";
    const mask = layer.above ? render (layer.above, rect, 1) : null;
    const without = render (page (P, new Set (layer.omit)), [0, 0, 560, 560], 1);
    // A cut over the drawing without it gives the drawing; a patch over the drawing gives the drawing without.
    const [base, expected] = layer.kind === "cut" ? [without, pageImages[P]] : [pageImages[P], without];
    const { worst, mean } = alignment (base, render (layer.content, rect, 1), rect, expected, mask);
    alignmentWorst = Math.max (alignmentWorst, worst);
    if (mean > 3) problems.push (`${layer.name}: mean ${mean.toFixed (2)}, worst ${worst.toFixed (0)}`);
  }
}

// Keys without pictures of their own: places, points and spawn spots.
layout.content = [0, 0, 560, 560];
layout.knob = S.KNOB;
layout.blend = S.BLEND;
layout.logo = [500, 500, 44, 44]; // clear of the window's resize grip in the corner
layout.indicator = layout.indicatorRare;
layout.sparkFrom = [96, 352, 368, 30];
Object.assign (layout, S.HITS);
for (const P of S.PAGES) {
  [0, 1].forEach (e => layout["eyeWhite" + P + e] = S.eyeWhiteReach (e));
  S.emberSpots (P).forEach ((p, i) => layout["emberSpot" + P + i] = [p[0], p[1], 0, 0]);
  S.sizzleSpots (P).forEach ((p, i) => layout["sizzleSpot" + P + i] = [p[0], p[1], 0, 0]);
  layout["cableRoot" + P] = [...S.CABLE_ROOT, 0, 0];
  layout["cableFar" + P] = [...S.CABLE_FAR, 0, 0];
  layout["coneCentre" + P] = [481, 212, 0, 0];
  S.flapShapes().forEach ((fl, k) => layout["flapPivot" + P + k] = [...fl.pivot, 0, 0]);
}
S.FLAME_BASES.forEach ((b, i) => layout["flameBaseWell" + i] = [...b, 0, 0]);

const hash = sourceHash();
const sortedLayout = Object.fromEntries (Object.keys (layout).sort().map (k => [k, layout[k].map (v => Number (v.toFixed (2)))]));
fs.writeFileSync (path.join (artDir, "art.json"), JSON.stringify ({
  _comment: ["Brandle's face: where each layer and control sits, in design pixels [x, y, width, height]; points have zero size.",
             "Generated by tools/art/render.mjs from its sources; do not edit by hand.",
             "sources sha256 " + hash],
  design: { width: 560, height: 560 },
  layout: sortedLayout,
}, null, 1) + "\n");

// Every overlay at full strength, over each page.
for (const P of S.PAGES) {
  const overlays = all.filter (l => l.name.includes (P) && l.kind === "overlay" && ! /mouth|eye/.test (l.name)).map (l => l.content).join ("");
  const extra = P === "Rare" ? S.warmGlow() : "";
  fs.writeFileSync (path.join (previewDir, `${P.toLowerCase()}-full.png`), render (page (P) + extra + overlays, [0, 0, 560, 560], 1).asPng());
}

try { execFileSync ("optipng", ["-quiet", "-o2", ...fs.readdirSync (artDir).filter (f => f.endsWith (".png")).map (f => path.join (artDir, f))]); }
catch (e) { problems.push ("optipng failed or is missing: " + e.message); }

const bytes = fs.readdirSync (artDir).filter (f => f.endsWith (".png")).reduce ((n, f) => n + fs.statSync (path.join (artDir, f)).size, 0);
console.log (`alignment of the cut layers: worst channel difference ${alignmentWorst.toFixed (0)} of 255`);
console.log (`rendered ${all.length + 5} images, ${Object.keys (layout).length} layout keys, ${(bytes / 1e6).toFixed (2)} MB of PNG in ${((Date.now() - started) / 1000).toFixed (1)} s`);
if (problems.length) { console.error ("problems:\n  " + problems.join ("\n  ")); process.exit (1); }
