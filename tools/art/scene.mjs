// Brandle's face as SVG: one composition, three doneness levels. Every piece
// is a function returning SVG markup in the 560 x 560 design space, so the
// page drawings and the layers cut from them share exactly the same shapes.

export const PAGES = ["Rare", "Medium", "Well"];
export const DRIP_COUNTS = { Rare: 7, Medium: 11, Well: 0 };
export const SMOKE_COUNTS = { Rare: 0, Medium: 4, Well: 5 };
export const KNOB = [234.0, 89.31, 71.45, 71.45];
export const BLEND = [329.1, 254.6, 35.7, 35.7];

const STEAK = {
  Rare: { meat: "#c8323a", meatDark: "#8e1d26", fat: "#f4e4cf", marbling: "#e87d7d", edge: "#6e2420" },
  Medium: { meat: "#a24a37", meatDark: "#6e2c22", fat: "#ead4b5", marbling: "#c98a74", edge: "#4f231a" },
  Well: { meat: "#5f3427", meatDark: "#3a1d15", fat: "#cfb08a", marbling: "#7d4a38", edge: "#1f100b" },
};

// Transparency is set per fill and stroke. Light is blurred shapes (the glow
// filters): the renderer draws every picture on the whole canvas and cuts it to
// its rect, so a blur may reach past a layer's ink.

// Seeded randomness, so every run draws the same coals, embers and spots.
function rng (seed) {
  let s = seed >>> 0;
  return () => ((s = (s * 1664525 + 1013904223) >>> 0) / 4294967296);
}

const f = (v) => Number(v.toFixed(2));

export function defs () {
  return `<defs>
  <radialGradient id="bg" cx="280" cy="330" r="420" gradientUnits="userSpaceOnUse">
    <stop offset="0" stop-color="#43241a"/><stop offset="0.55" stop-color="#24140f"/><stop offset="1" stop-color="#0e0908"/>
  </radialGradient>
  <linearGradient id="metal" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#5b5f66"/><stop offset="1" stop-color="#2b2e33"/>
  </linearGradient>
  <linearGradient id="box" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#474b52"/><stop offset="1" stop-color="#24262b"/>
  </linearGradient>
  <linearGradient id="wood" x1="0" y1="0" x2="1" y2="1">
    <stop offset="0" stop-color="#6a4128"/><stop offset="1" stop-color="#3c2315"/>
  </linearGradient>
  <radialGradient id="glass" cx="0.4" cy="0.35" r="0.7">
    <stop offset="0" stop-color="#b9c6cc" stop-opacity="0.45"/><stop offset="1" stop-color="#2d3a40" stop-opacity="0.7"/>
  </radialGradient>
  <radialGradient id="hot" cx="0.5" cy="0.55" r="0.5">
    <stop offset="0" stop-color="#ffd27a"/><stop offset="0.45" stop-color="#ff8a2a" stop-opacity="0.8"/><stop offset="1" stop-color="#ff5a1a" stop-opacity="0"/>
  </radialGradient>
  <radialGradient id="ember" cx="0.5" cy="0.5" r="0.5">
    <stop offset="0" stop-color="#ffe08a"/><stop offset="0.5" stop-color="#ff7a2a" stop-opacity="0.85"/><stop offset="1" stop-color="#ff3d10" stop-opacity="0"/>
  </radialGradient>
  <radialGradient id="cone" cx="0.45" cy="0.4" r="0.6">
    <stop offset="0" stop-color="#6b6e73"/><stop offset="0.6" stop-color="#33353a"/><stop offset="1" stop-color="#1c1d20"/>
  </radialGradient>
  <radialGradient id="warm" cx="0.5" cy="0.5" r="0.5">
    <stop offset="0" stop-color="#ff6a3a" stop-opacity="0.55"/><stop offset="1" stop-color="#ff3a20" stop-opacity="0"/>
  </radialGradient>
  <linearGradient id="flame" x1="0" y1="1" x2="0" y2="0">
    <stop offset="0" stop-color="#ffd36a"/><stop offset="0.5" stop-color="#ff8a2a"/><stop offset="1" stop-color="#ff4a1a" stop-opacity="0.2"/>
  </linearGradient>
  <radialGradient id="shadow" cx="0.5" cy="0.5" r="0.5">
    <stop offset="0" stop-color="#000" stop-opacity="0.5"/><stop offset="1" stop-color="#000" stop-opacity="0"/>
  </radialGradient>
  <radialGradient id="smokeMedium" cx="0.5" cy="0.5" r="0.5">
    <stop offset="0" stop-color="#9a9590" stop-opacity="0.7"/><stop offset="0.6" stop-color="#8f8b87" stop-opacity="0.35"/><stop offset="1" stop-color="#8f8b87" stop-opacity="0"/>
  </radialGradient>
  <filter id="glow" x="-1" y="-1" width="3" height="3"><feGaussianBlur stdDeviation="3"/></filter>
  <filter id="glowWide" x="-1" y="-1" width="3" height="3"><feGaussianBlur stdDeviation="5"/></filter>
  <filter id="soften" x="-0.5" y="-0.5" width="2" height="2"><feGaussianBlur stdDeviation="1.6"/></filter>
  <clipPath id="meat"><path d="${MEAT_PATH}"/></clipPath>
  <clipPath id="slab"><path d="${STEAK_PATH}"/></clipPath>
  <radialGradient id="smokeWell" cx="0.5" cy="0.5" r="0.5">
    <stop offset="0" stop-color="#77726e" stop-opacity="0.75"/><stop offset="0.6" stop-color="#6d6a68" stop-opacity="0.4"/><stop offset="1" stop-color="#6d6a68" stop-opacity="0"/>
  </radialGradient>
</defs>`;
}

// ---------------------------------------------------------------- static scene
export function background () {
  return `<rect x="0" y="0" width="560" height="560" fill="url(#bg)"/>
<ellipse cx="280" cy="505" rx="250" ry="26" fill="url(#shadow)"/>`;
}

export function knobCollar () {
  const [x, y, w] = KNOB, cx = x + w / 2, cy = y + w / 2;
  let ticks = "";
  for (let i = 0; i <= 10; i++) {
    const a = (-150 + 30 * i) * Math.PI / 180, r0 = 43, r1 = i % 5 === 0 ? 51 : 48;
    ticks += `<line x1="${f(cx + r0 * Math.sin(a))}" y1="${f(cy - r0 * Math.cos(a))}" x2="${f(cx + r1 * Math.sin(a))}" y2="${f(cy - r1 * Math.cos(a))}" stroke="#f2e9dc" stroke-width="${i % 5 === 0 ? 2.4 : 1.6}" stroke-linecap="round" fill-opacity="0.8" stroke-opacity="0.8"/>`;
  }
  return `<g>
  <circle cx="${f(cx)}" cy="${f(cy)}" r="41" fill="#1a1412" stroke="#ff7a3d" stroke-width="2.5"/>
  <circle cx="${f(cx)}" cy="${f(cy)}" r="37.5" fill="#2a2724"/>
  ${ticks}
  <text x="${f(cx)}" y="${f(y - 19)}" font-family="DejaVu Sans" font-weight="bold" font-size="13" fill="#f2e9dc" text-anchor="middle" letter-spacing="2">DRIVE</text>
</g>`;
}

export function speakerCabinet () {
  return `<g>
  <rect x="428" y="136" width="106" height="172" rx="10" fill="url(#wood)" stroke="#1c110b" stroke-width="3"/>
  <circle cx="481" cy="212" r="44" fill="#140d0a"/>
  <circle cx="481" cy="280" r="10" fill="#140d0a"/><circle cx="481" cy="280" r="6" fill="url(#cone)"/>
</g>`;
}

export function cone () {
  return `<g><circle cx="481" cy="212" r="40" fill="url(#cone)" stroke="#0e0c0b" stroke-width="2"/>
  <circle cx="481" cy="212" r="24" fill="none" stroke="#55585d" stroke-width="1.5" fill-opacity="0.8" stroke-opacity="0.8"/>
  <circle cx="481" cy="212" r="11" fill="#2a2b2f" stroke="#6f7277" stroke-width="1.5"/></g>`;
}

// The torn grille: six flaps of cloth hanging from the rim around the cone,
// each pivoting where it is still attached, with a ragged torn edge and its
// weave showing; the cone shows through between them.
export function flapShapes () {
  const out = [];
  const r = rng(5);
  for (let k = 0; k < 6; k++) {
    const a0 = (-100 + k * 60) * Math.PI / 180, a1 = a0 + 0.78;
    const p = (a, rad) => [481 + rad * Math.cos(a), 212 + rad * Math.sin(a)];
    const depth = 17 + 5 * (k % 3);
    // Attached along the rim, sagging inward to a torn edge.
    const [x0, y0] = p(a0, 44), [x1, y1] = p(a1, 44);
    let torn = "";
    const steps = 7;
    for (let t = steps; t >= 0; t--) {
      const a = a0 + (a1 - a0) * t / steps, rad = 44 - depth * Math.sin(Math.PI * t / steps) * (0.75 + 0.25 * Math.sin(3 * t + k)) - (t % 2) * (1.5 + r() * 2.5);
      const [x, y] = p(a, Math.min(43, rad));
      torn += ` L${f(x)},${f(y)}`;
    }
    const [cx0, cy0] = p(a0 + (a1 - a0) * 0.5, 46);
    const outline = `M${f(x0)},${f(y0)} Q${f(cx0)},${f(cy0)} ${f(x1)},${f(y1)}${torn} Z`;
    let weave = "";
    for (let w = 0; w < 5; w++) {
      const rad = 42 - w * 4.2;
      const [wx0, wy0] = p(a0 + 0.05, rad), [wx1, wy1] = p(a1 - 0.05, rad);
      weave += `<path d="M${f(wx0)},${f(wy0)} L${f(wx1)},${f(wy1)}" stroke="#6e655c" stroke-width="0.45" stroke-opacity="0.8"/>`;
    }
    for (let w = 1; w < 6; w++) {
      const a = a0 + (a1 - a0) * w / 6;
      const [wx0, wy0] = p(a, 44), [wx1, wy1] = p(a, 44 - depth);
      weave += `<path d="M${f(wx0)},${f(wy0)} L${f(wx1)},${f(wy1)}" stroke="#6e655c" stroke-width="0.45" stroke-opacity="0.6"/>`;
    }
    const pivot = p((a0 + a1) / 2, 44);
    out.push({
      pivot: pivot.map(f),
      svg: `<g><path d="${outline}" fill="#3b342f" stroke="#1a1614" stroke-width="0.9" stroke-linejoin="round"/>
<clipPath id="flapWeave${k}"><path d="${outline}"/></clipPath><g clip-path="url(#flapWeave${k})">${weave}</g>
<path d="M${f(x0)},${f(y0)} Q${f(cx0)},${f(cy0)} ${f(x1)},${f(y1)}" stroke="#8a7d70" stroke-width="1" fill="none"/></g>`,
    });
  }
  return out;
}

export function valveGlass () {
  return `<g>
  <rect x="46" y="232" width="58" height="20" rx="4" fill="url(#metal)" stroke="#15171a" stroke-width="2"/>
  <path d="M52,232 L52,150 Q52,116 75,112 Q98,116 98,150 L98,232 Z" fill="url(#glass)" stroke="#9fb0b8" stroke-width="2"/>
  <rect x="64" y="150" width="22" height="70" rx="3" fill="#3d4348" stroke="#1f2326" stroke-width="1.5"/>
  ${[0, 1, 2, 3, 4, 5, 6, 7, 8].map(i => `<line x1="66" y1="${154 + 7.5 * i}" x2="84" y2="${154 + 7.5 * i}" stroke="#5b636a" stroke-width="0.5"/>`).join("")}
  <line x1="67" y1="152" x2="67" y2="218" stroke="#6b737a" stroke-width="0.6"/><line x1="83" y1="152" x2="83" y2="218" stroke="#6b737a" stroke-width="0.6"/>
  <path d="M70,214 L70,162 L75,172 L80,162 L80,214" fill="none" stroke="#c0643a" stroke-width="2"/>
  <path d="M58,232 L58,226 M92,232 L92,226 M75,232 L75,224" stroke="#8d969c" stroke-width="0.8"/>
  <path d="M60,128 Q66,120 72,122" stroke="#ffffff" stroke-width="2.5" fill="none" fill-opacity="0.5" stroke-opacity="0.5" stroke-linecap="round"/>
</g>`;
}

export function valveHot () {
  return `<g><ellipse cx="75" cy="182" rx="31" ry="58" fill="#ff7a2a" fill-opacity="0.42" filter="url(#glowWide)"/>
  <ellipse cx="75" cy="188" rx="26" ry="52" fill="url(#hot)" fill-opacity="0.9" stroke-opacity="0.9"/>
  <path d="M70,214 L70,162 L75,172 L80,162 L80,214" fill="none" stroke="#ffd98a" stroke-width="2.6"/></g>`;
}

export function valveDim () {
  return `<path d="M52,232 L52,150 Q52,116 75,112 Q98,116 98,150 L98,232 Z" fill="#0b0d0f" fill-opacity="0.7" stroke-opacity="0.7"/>`;
}

export function transformer () {
  return `<g>
  <rect x="40" y="262" width="78" height="56" rx="3" fill="#2f3238" stroke="#111214" stroke-width="2"/>
  <rect x="50" y="270" width="58" height="40" rx="2" fill="#8a5a2e" stroke="#3f2712" stroke-width="1.5"/>
  ${[0, 1, 2, 3, 4, 5].map(i => `<line x1="50" y1="${274 + 6 * i}" x2="108" y2="${274 + 6 * i}" stroke="#5e3b1c" stroke-width="1"/>`).join("")}
  ${[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12].map(i => `<line x1="42" y1="${265 + 4 * i}" x2="48" y2="${265 + 4 * i}" stroke="#4a4e55" stroke-width="0.5"/><line x1="110" y1="${265 + 4 * i}" x2="116" y2="${265 + 4 * i}" stroke="#4a4e55" stroke-width="0.5"/>`).join("")}
  <circle cx="46" cy="266" r="2" fill="#9aa0a8"/><circle cx="112" cy="266" r="2" fill="#9aa0a8"/>
  <circle cx="46" cy="314" r="2" fill="#9aa0a8"/><circle cx="112" cy="314" r="2" fill="#9aa0a8"/>
</g>`;
}

export const CABLE_ROOT = [116, 276];
export const CABLE_FAR = [452, 150];

export function cable () {
  const [rx, ry] = CABLE_ROOT, [fx, fy] = CABLE_FAR;
  const d = `M${rx},${ry} C${rx + 40},${ry - 40} 150,52 270,46 C380,40 ${fx - 10},${fy - 70} ${fx},${fy}`;
  return `<g fill="none" stroke-linecap="round">
  <path d="${d}" stroke="#0f0b0a" stroke-width="7"/>
  <path d="${d}" stroke="#3b302c" stroke-width="4.5"/>
  <path d="${d}" stroke="#7a6a62" stroke-width="1.2" fill-opacity="0.7" stroke-opacity="0.7" transform="translate(-0.8,-1.2)"/>
  <circle cx="${rx}" cy="${ry}" r="4.5" fill="#55595f" stroke="#111" stroke-width="1.2"/>
  <circle cx="${fx}" cy="${fy}" r="4.5" fill="#55595f" stroke="#111" stroke-width="1.2"/>
</g>`;
}

// Charcoal chunks: an irregular outline and two cracks each, from seeded randomness.
const COALS = (() => {
  const r = rng(77), list = [];
  for (let i = 0; i < 26; i++) {
    const c = { x: 96 + i * 14.5 + (r() - 0.5) * 6, y: 368 + (r() - 0.5) * 12, rx: 9 + r() * 5, ry: 6 + r() * 3, g: i % 3 };
    c.outline = Array.from({ length: 7 }, (_, k) => {
      const a = 2 * Math.PI * (k + (r() - 0.5) * 0.5) / 7, k0 = 0.85 + r() * 0.25;
      return [c.x + c.rx * k0 * Math.cos(a), c.y + c.ry * k0 * Math.sin(a)];
    });
    c.cracks = [0, 1].map(() => {
      const a = r() * Math.PI, len = 0.55 + r() * 0.3;
      const [dx, dy] = [Math.cos(a) * c.rx * len, Math.sin(a) * c.ry * len];
      const bend = (r() - 0.5) * 3;
      return `M${f(c.x - dx)},${f(c.y - dy)} L${f(c.x + bend)},${f(c.y + bend * 0.5)} L${f(c.x + dx)},${f(c.y + dy)}`;
    });
    list.push(c);
  }
  return list;
})();
const coalOutline = (c) => "M" + c.outline.map(([x, y]) => `${f(x)},${f(y)}`).join(" L") + " Z";

export function coalBed () {
  return `<g>
  <rect x="80" y="352" width="400" height="34" rx="6" fill="#120b09"/>
  <ellipse cx="280" cy="374" rx="200" ry="18" fill="url(#ember)" fill-opacity="0.5"/>
  ${COALS.map(c => `<path d="${coalOutline (c)}" fill="#1f1411" stroke="#3d1f14" stroke-width="1.1" stroke-linejoin="round"/>
  <path d="${c.cracks.join(" ")}" stroke="#d8581f" stroke-width="1.3" fill="none" stroke-linecap="round" stroke-opacity="0.9"/>
  <path d="${c.cracks.join(" ")}" stroke="#ffb066" stroke-width="0.45" fill="none" stroke-linecap="round" stroke-opacity="0.9"/>`).join("\n")}
</g>`;
}

// The coals' glow, in three interleaved groups that flicker apart.
export function coalsGlow (group, page) {
  const strength = page === "Well" ? 1 : page === "Medium" ? 0.9 : 0.8;
  const underside = group === 0 ? `<ellipse cx="280" cy="352" rx="160" ry="10" fill="#ff7035" fill-opacity="${f(0.4 * strength)}" filter="url(#glowWide)"/>` : "";
  return `<g>${underside}${COALS.filter(c => c.g === group).map(c =>
    `<ellipse cx="${f(c.x)}" cy="${f(c.y - 2)}" rx="${f(c.rx + 5)}" ry="${f(c.ry + 4)}" fill="#ff6a1a" fill-opacity="${f(0.5 * strength)}" filter="url(#glow)"/>
    <path d="${coalOutline (c)}" fill="url(#ember)" fill-opacity="${f(0.55 * strength)}"/>
    <path d="${c.cracks.join(" ")}" stroke="#ffd27a" stroke-width="1.6" fill="none" stroke-linecap="round" stroke-opacity="${strength}"/>`).join("")}</g>`;
}

export function grate () {
  let bars = "";
  for (let i = 0; i < 4; i++) bars += `<line x1="78" y1="${356 + 9 * i}" x2="482" y2="${356 + 9 * i}" stroke="#6b7078" stroke-width="2.2" fill-opacity="0.9" stroke-opacity="0.9"/>`;
  for (let i = 0; i < 15; i++) bars += `<line x1="${88 + 27 * i}" y1="352" x2="${88 + 27 * i}" y2="388" stroke="#3d4047" stroke-width="1.6"/>`;
  return `<g>${bars}</g>`;
}

export function grillBox () {
  return `<g>
  <path d="M112,470 L96,504" stroke="#1d1f23" stroke-width="8" stroke-linecap="round"/>
  <path d="M448,470 L464,504" stroke="#1d1f23" stroke-width="8" stroke-linecap="round"/>
  <rect x="62" y="384" width="436" height="12" rx="4" fill="url(#metal)" stroke="#141518" stroke-width="2"/>
  <path d="M70,396 L490,396 L458,474 L102,474 Z" fill="url(#box)" stroke="#141518" stroke-width="2.5"/>
  ${[180, 380].map(x => `<rect x="${x - 22}" y="426" width="44" height="9" rx="4.5" fill="#1a0e0a" stroke="#000" stroke-width="1"/><rect x="${x - 18}" y="428" width="36" height="5" rx="2.5" fill="#ff8a3d" fill-opacity="0.85" stroke-opacity="0.85"/>`).join("")}
  <circle cx="88" cy="404" r="2.2" fill="#8a8f96"/><circle cx="472" cy="404" r="2.2" fill="#8a8f96"/>
</g>`;
}

export const INDICATOR = [280, 431];

export function indicatorBase () {
  const [x, y] = INDICATOR;
  return `<g><circle cx="${x}" cy="${y}" r="13" fill="#1a0e0a" stroke="#0b0605" stroke-width="2"/>
  <ellipse cx="${x}" cy="${y + 1}" rx="8" ry="6.5" fill="#5a2416"/><ellipse cx="${x - 2}" cy="${y}" rx="3.5" ry="2.5" fill="#a8441e" fill-opacity="0.8" stroke-opacity="0.8"/></g>`;
}

export function indicatorGlow () {
  const [x, y] = INDICATOR;
  return `<g><circle cx="${x}" cy="${y}" r="19" fill="#ff7a2a" fill-opacity="0.55" filter="url(#glow)"/><circle cx="${x}" cy="${y}" r="17" fill="url(#ember)"/><ellipse cx="${x}" cy="${y + 1}" rx="7.5" ry="6" fill="#ffb45a"/></g>`;
}

// ------------------------------------------------------------------ the steak
const STEAK_PATH = "M150,236 C146,198 196,180 252,184 C300,187 330,176 372,182 C414,190 430,226 424,262 C420,300 410,330 368,342 C320,354 262,352 214,346 C170,340 140,318 138,286 C136,266 154,254 150,236 Z";
const MEAT_PATH = "M166,240 C164,210 204,198 252,201 C298,204 330,194 368,199 C402,206 412,232 408,262 C404,292 394,318 362,326 C318,336 266,334 220,329 C184,325 158,308 156,284 C155,266 170,256 166,240 Z";

// Each doneness has its own surface: Rare glossy red with pink marbling and a
// bright highlight; Medium browner, seared by the grill, with a pink band under
// the crust; Well dark and dry, charred along its edges and across its surface.
export function steak (page) {
  const c = STEAK[page];
  const r = rng(page === "Rare" ? 11 : page === "Medium" ? 23 : 37);
  // Fine fibres across the meat: detail for the 2x and 3x pictures.
  let fibres = "";
  for (let i = 0; i < 22; i++) {
    const y = 206 + i * 5.6 + (r() - 0.5) * 2, bend = (r() - 0.5) * 6;
    fibres += `<path d="M150,${f(y)} C220,${f(y + bend)} 320,${f(y - bend)} 420,${f(y + 2)}" stroke="${c.meatDark}" stroke-width="0.55" fill="none" stroke-opacity="${page === "Well" ? 0.45 : 0.35}"/>`;
  }
  const marbling = page === "Rare"
    ? `<path d="M200,300 C230,292 250,312 284,304 M320,224 C340,236 356,228 380,240 M190,262 C206,256 214,270 232,266 M330,290 C348,282 362,296 384,288 M236,228 C250,222 262,232 276,226 M300,314 C312,306 330,318 346,310" stroke="${c.marbling}" stroke-width="2.2" fill="none" stroke-opacity="0.85"/>
       <path d="M204,302 C230,296 248,314 280,306 M322,228 C340,238 356,232 378,242" stroke="#ffc4c4" stroke-width="0.8" fill="none" stroke-opacity="0.7"/>`
    : `<path d="M200,300 C230,292 250,312 284,304 M320,224 C340,236 356,228 380,240 M190,262 C206,256 214,270 232,266" stroke="${c.marbling}" stroke-width="2" fill="none" stroke-opacity="${page === "Well" ? 0.5 : 0.8}"/>`;
  const marks = page === "Rare" ? "" : [0, 1, 2, 3].map(i =>
    `<path d="M${196 + 52 * i},206 L${170 + 52 * i},326" stroke="#2a120c" stroke-width="${page === "Well" ? 9 : 7}" stroke-linecap="round" stroke-opacity="${page === "Well" ? 0.75 : 0.6}"/>
     <path d="M${199 + 52 * i},208 L${173 + 52 * i},324" stroke="#4a2216" stroke-width="1" stroke-linecap="round" stroke-opacity="0.6"/>`).join("");
  let surface = "";
  if (page === "Rare") {
    surface = `<path d="M196,224 C230,208 272,210 300,216" stroke="#ffffff" stroke-width="7" stroke-linecap="round" fill="none" stroke-opacity="0.22" filter="url(#soften)"/>
      <path d="M204,222 C232,212 266,213 290,217" stroke="#ffffff" stroke-width="2.2" stroke-linecap="round" fill="none" stroke-opacity="0.75"/>
      <path d="M350,300 C366,294 380,282 388,268" stroke="#ffffff" stroke-width="1.8" stroke-linecap="round" fill="none" stroke-opacity="0.45"/>`;
  } else if (page === "Medium") {
    surface = `<path d="${MEAT_PATH}" fill="none" stroke="#e07a7a" stroke-width="3" stroke-opacity="0.55" transform="translate(280,266) scale(0.955) translate(-280,-266)"/>
      <path d="${MEAT_PATH}" fill="none" stroke="#4a1f14" stroke-width="7" stroke-opacity="0.55" filter="url(#soften)"/>`;
  } else {
    // Char: dark crust along the edge and burnt flecks and streaks across a dry surface.
    let flecks = "";
    for (let i = 0; i < 60; i++) {
      const x = 168 + r() * 236, y = 206 + r() * 118, w = 1.5 + r() * 5, a = (r() - 0.5) * 1.2;
      flecks += `<path d="M${f(x)},${f(y)} l${f(w * Math.cos(a))},${f(w * Math.sin(a))}" stroke="#120805" stroke-width="${f(0.8 + r() * 1.6)}" stroke-linecap="round" stroke-opacity="${f(0.45 + r() * 0.4)}"/>`;
    }
    for (let i = 0; i < 40; i++) {
      const x = 168 + r() * 236, y = 206 + r() * 118;
      flecks += `<circle cx="${f(x)}" cy="${f(y)}" r="${f(0.4 + r() * 0.9)}" fill="#c79a72" fill-opacity="0.5"/>`;
    }
    surface = `<path d="${MEAT_PATH}" fill="none" stroke="#0d0604" stroke-width="12" stroke-opacity="0.7" filter="url(#soften)"/>
      <g clip-path="url(#meat)">${flecks}</g>
      <path d="${STEAK_PATH}" fill="none" stroke="#140a06" stroke-width="5" stroke-opacity="0.9"/>
      <path d="${STEAK_PATH}" fill="none" stroke="#3a2216" stroke-width="1.2" stroke-dasharray="3 4" stroke-opacity="0.8"/>`;
  }
  // A little warmth in the cheeks, under the eyes.
  const cheeks = [[188, 288], [318, 282]].map(([x, y]) =>
    `<ellipse cx="${x}" cy="${y}" rx="15" ry="8" fill="${page === "Well" ? "#b2553a" : "#ff8a8a"}" fill-opacity="${page === "Well" ? 0.35 : 0.45}" filter="url(#soften)"/>`).join("");
  return `<g>
  <path d="${STEAK_PATH}" fill="${c.fat}" stroke="${c.edge}" stroke-width="4"/>
  <path d="${MEAT_PATH}" fill="${c.meat}"/>
  <g clip-path="url(#meat)">${fibres}</g>
  <path d="${MEAT_PATH}" fill="none" stroke="${c.meatDark}" stroke-width="5" stroke-opacity="0.6"/>
  ${marbling}${marks}${surface}${cheeks}
</g>`;
}

// The warm-up glows on the meat only: the eyes, the mouth and the thermometer stay clear.
export function warmGlow () {
  const clear = EYES.map (({ cx, cy, rx, ry }) => `<ellipse cx="${cx}" cy="${cy}" rx="${rx + 3}" ry="${ry + 3}" fill="#000"/>`).join ("")
    + `<circle cx="${f(BLEND[0] + BLEND[2] / 2)}" cy="${f(BLEND[1] + BLEND[2] / 2)}" r="28" fill="#000"/>`
    + `<ellipse cx="250" cy="310" rx="56" ry="26" fill="#000"/>`;
  return `<mask id="warmClear" maskUnits="userSpaceOnUse" x="0" y="0" width="560" height="560"><rect x="0" y="0" width="560" height="560" fill="#fff"/>${clear}</mask>
<path d="${MEAT_PATH}" fill="url(#warm)" fill-opacity="0.9" stroke-opacity="0.9" mask="url(#warmClear)"/>`;
}

export function glisten (i, page) {
  const sets = [
    [[178, 214, 12], [372, 214, 10]],
    [[318, 206, 12], [388, 300, 9], [204, 324, 8]],
    [[292, 332, 10], [400, 240, 8], [170, 286, 9]],
  ];
  const alpha = page === "Rare" ? 0.9 : page === "Medium" ? 0.7 : 0.5;
  return `<g>${sets[i].map(([x, y, l]) => `<path d="M${x - l / 2},${y} Q${x},${y - 4} ${x + l / 2},${y}" stroke="#fffbe8" stroke-width="3" stroke-linecap="round" fill="none" fill-opacity="${alpha}" stroke-opacity="${alpha}"/><circle cx="${x + l / 2 + 3}" cy="${y - 3}" r="1.6" fill="#fff" fill-opacity="${alpha}" stroke-opacity="${alpha}"/>`).join("")}</g>`;
}

// Eyes: the white without its pupil (a layer), and the pupil alone.
export const EYES = [{ cx: 214, cy: 250, rx: 23, ry: 26 }, { cx: 284, cy: 246, rx: 25, ry: 28 }];

export function eyeWhite (e, page) {
  const { cx, cy, rx, ry } = EYES[e];
  // The well-done lid droops inside the eye's outline, its edge a soft curve.
  const edge = `M${cx - rx},${cy - ry * 0.35} Q${cx},${cy - ry * 0.75} ${cx + rx},${cy - ry * 0.35}`;
  const lid = page === "Well" ? `<clipPath id="lid${e}"><ellipse cx="${cx}" cy="${cy}" rx="${rx}" ry="${ry}"/></clipPath>
  <g clip-path="url(#lid${e})"><path d="${edge} L${cx + rx},${cy - ry} L${cx - rx},${cy - ry} Z" fill="#3a1d15"/>
  <path d="${edge}" stroke="#2a1410" stroke-width="2" fill="none" stroke-linecap="round"/></g>
  <ellipse cx="${cx}" cy="${cy}" rx="${rx}" ry="${ry}" fill="none" stroke="#2a1410" stroke-width="3"/>` : "";
  return `<g><ellipse cx="${cx}" cy="${cy}" rx="${rx}" ry="${ry}" fill="#fbf8f2" stroke="#2a1410" stroke-width="3"/>${lid}
  <path d="M${cx - rx + 6},${cy - ry + 10} Q${cx - rx + 10},${cy - ry + 4} ${cx - rx + 17},${cy - ry + 3}" stroke="#fff" stroke-width="2.5" fill="none" stroke-linecap="round"/></g>`;
}

export function eyeWhiteReach (e) {
  const { cx, cy, rx, ry } = EYES[e];
  return [cx - rx + 4, cy - ry + 4, 2 * rx - 8, 2 * ry - 8];
}

export function pupil (e) {
  const { cx, cy } = EYES[e];
  return `<g><circle cx="${cx + 2}" cy="${cy + 3}" r="10" fill="#1b0f0c"/><circle cx="${cx - 1}" cy="${cy - 1}" r="3.2" fill="#ffffff"/><circle cx="${cx + 5}" cy="${cy + 6}" r="1.3" fill="#ffffff" fill-opacity="0.8"/></g>`;
}

// The mouth at twelve stages, from the drawing's grin (0) to a full grimace (11).
export function mouth (k, page) {
  const t = k / 11, cx = 250, cy = 302;
  const w = 40 + 12 * t, open = 8 + 16 * t, curve = 10 * (1 - t) - 5 * t;
  const top = `M${f(cx - w)},${f(cy - curve * 0.3)} Q${cx},${f(cy + curve - open * 0.25)} ${f(cx + w)},${f(cy - curve * 0.3)}`;
  const bottom = `Q${cx},${f(cy + curve + open)} ${f(cx - w)},${f(cy - curve * 0.3)}`;
  const inside = page === "Well" ? "#1a0905" : "#3a0c0e";
  let teeth = "";
  const n = 5;
  for (let i = 0; i < n; i++) {
    const x = cx - w * 0.7 + (i + 0.5) * (1.4 * w / n), h = 3 + 5 * t;
    teeth += `<path d="M${f(x - 4)},${f(cy + curve * 0.3 - open * 0.1)} L${f(x)},${f(cy + curve * 0.3 - open * 0.1 + h)} L${f(x + 4)},${f(cy + curve * 0.3 - open * 0.1)} Z" fill="#fbf6ea" fill-opacity="${t > 0.3 ? 1 : t * 3}" stroke-opacity="${t > 0.3 ? 1 : t * 3}"/>`;
  }
  const tongue = `<ellipse cx="${cx + 6}" cy="${f(cy + curve + open * 0.55)}" rx="${f(w * 0.4)}" ry="${f(open * 0.3)}" fill="#e06a76" fill-opacity="${1 - 0.6 * t}" stroke-opacity="${1 - 0.6 * t}"/>`;
  return `<g><path d="${top} ${bottom} Z" fill="${inside}" stroke="#2a1410" stroke-width="3" stroke-linejoin="round"/>${tongue}${teeth}</g>`;
}

export function mouthWarm (k) {
  const t = k / 11, cx = 250, cy = 302, w = 40 + 12 * t, open = 8 + 16 * t;
  return `<ellipse cx="${cx}" cy="${f(cy + open * 0.4)}" rx="${f(w + 8)}" ry="${f(open * 0.7 + 8)}" fill="url(#warm)"/>`;
}

export function thermometer () {
  const [x, y, w] = BLEND, cx = x + w / 2, cy = y + w / 2;
  let ticks = "";
  for (let i = 0; i <= 10; i++) {
    const a = (-150 + 30 * i) * Math.PI / 180;
    ticks += `<line x1="${f(cx + 20 * Math.sin(a))}" y1="${f(cy - 20 * Math.cos(a))}" x2="${f(cx + 23 * Math.sin(a))}" y2="${f(cy - 23 * Math.cos(a))}" stroke="#2a2724" stroke-width="1.2"/>`;
  }
  return `<g>
  <path d="M${f(cx - 8)},${f(cy + 14)} L${f(cx - 30)},${f(cy + 44)}" stroke="#b9bec5" stroke-width="3.5" stroke-linecap="round"/>
  <circle cx="${f(cx)}" cy="${f(cy)}" r="25" fill="#d9dde2" stroke="#4b4f55" stroke-width="2.5"/>
  <circle cx="${f(cx)}" cy="${f(cy)}" r="19" fill="#f6f1e6"/>
  ${ticks}
  <rect x="${f(cx - 29)}" y="${f(cy - 46)}" width="58" height="17" rx="8.5" fill="#1a1412" fill-opacity="0.85"/>
  <text x="${f(cx)}" y="${f(cy - 32.5)}" font-family="DejaVu Sans" font-weight="bold" font-size="13" fill="#f2e9dc" text-anchor="middle" letter-spacing="1">BLEND</text>
</g>`;
}

// Fat drops hanging under the steak's lower edge.
export function dripSpots (page) {
  const n = DRIP_COUNTS[page], spots = [];
  for (let j = 0; j < n; j++) {
    const u = (j + 0.5) / n, x = 178 + u * 210;
    const edge = 338 + 10 * Math.sin(u * Math.PI); // the steak's underside
    spots.push({ x: f(x), y: f(edge - 2), size: 3.2 + ((j * 7) % 5) * 0.5 });
  }
  return spots;
}

export function drip (spot, page) {
  const { x, y, size } = spot, h = size * 2.8;
  const colour = page === "Rare" ? "#f3d9a8" : "#e2b97a";
  return `<path d="M${f(x - size * 0.45)},${f(y)} C${f(x - size * 0.5)},${f(y + h * 0.5)} ${f(x - size)},${f(y + h * 0.7)} ${f(x)},${f(y + h)} C${f(x + size)},${f(y + h * 0.7)} ${f(x + size * 0.5)},${f(y + h * 0.5)} ${f(x + size * 0.45)},${f(y)} Z" fill="${colour}" stroke="#8a5a2a" stroke-width="0.8" fill-opacity="0.95" stroke-opacity="0.95"/>`;
}

export function smokePuffs (page) {
  const n = SMOKE_COUNTS[page], out = [];
  const spots = [[200, 150], [350, 146], [170, 106], [392, 104], [128, 70]];
  for (let k = 0; k < n; k++) {
    const [x, y] = spots[k], fill = `url(#smoke${page})`;
    out.push(`<g><circle cx="${x}" cy="${y}" r="22" fill="${fill}"/><circle cx="${x + 16}" cy="${y - 10}" r="17" fill="${fill}"/><circle cx="${x - 14}" cy="${y - 8}" r="15" fill="${fill}"/></g>`);
  }
  return out;
}

export const FLAME_BASES = [[92, 382], [468, 382], [128, 382]];

export function flame (i) {
  const [x, y] = FLAME_BASES[i], h = i === 2 ? 36 : 62, w = i === 2 ? 14 : 22;
  return `<g><ellipse cx="${x}" cy="${f(y - h * 0.4)}" rx="${f(w * 1.15)}" ry="${f(h * 0.5)}" fill="#ff7a2a" fill-opacity="0.38" filter="url(#glowWide)"/>
  <path d="M${x - w},${y} C${x - w},${y - h * 0.5} ${x - 4},${y - h * 0.6} ${x},${y - h} C${x + 6},${y - h * 0.55} ${x + w},${y - h * 0.45} ${x + w},${y} Z" fill="url(#flame)"/>
  <path d="M${x - w * 0.45},${y} C${x - w * 0.4},${y - h * 0.3} ${x},${y - h * 0.4} ${x + 2},${y - h * 0.62} C${x + 6},${y - h * 0.35} ${x + w * 0.45},${y - h * 0.25} ${x + w * 0.45},${y} Z" fill="#ffe9a8" fill-opacity="0.85" stroke-opacity="0.85"/></g>`;
}

export function spark (i) {
  const size = [5, 7, 4, 6][i], x = 40 + i * 20, y = 40;
  return `<g><circle cx="${x}" cy="${y}" r="${f(size * 1.2)}" fill="#ffb347" fill-opacity="0.6" filter="url(#soften)"/><path d="M${x},${y - size} L${x + size * 0.25},${y - size * 0.25} L${x + size},${y} L${x + size * 0.25},${y + size * 0.25} L${x},${y + size} L${x - size * 0.25},${y + size * 0.25} L${x - size},${y} L${x - size * 0.25},${y - size * 0.25} Z" fill="#fff2b0"/><circle cx="${x}" cy="${y}" r="${size * 0.35}" fill="#ffffff"/></g>`;
}

export function wordBand (page) {
  const words = [["RARE", 60, 120], ["MEDIUM", 190, 140], ["WELL", 340, 120]];
  return `<g>
  <rect x="46" y="500" width="428" height="48" rx="10" fill="#1a1412" stroke="#4a453f" stroke-width="2"/>
  ${words.map(([w, x, width], i) => {
    const lit = PAGES[i] === page;
    return `<rect x="${x}" y="506" width="${width}" height="36" rx="7" fill="${lit ? "#ff7a3d" : "#2a2724"}" stroke="${lit ? "#ffb27a" : "#3a3632"}" stroke-width="1.5"/>
    <text x="${x + width / 2}" y="530" font-family="DejaVu Sans" font-weight="bold" font-size="16" letter-spacing="2" fill="${lit ? "#1f1d1b" : "#c9c0b6"}" text-anchor="middle">${w}</text>`;
  }).join("")}
</g>`;
}

export const HITS = { rareHit: [60, 506, 120, 36], mediumHit: [190, 506, 140, 36], wellHit: [340, 506, 120, 36] };

export function knobInsert (size) {
  // The Drive knob's pointer insert, pointing at twelve, in a square of `size` design pixels.
  const c = size / 2, r = size / 2 - 1;
  return `<g><circle cx="${c}" cy="${c}" r="${r}" fill="#3a3430" stroke="#0f0c0b" stroke-width="1.5"/>
  <circle cx="${c}" cy="${c}" r="${r * 0.82}" fill="#2a2522"/>
  <circle cx="${c - r * 0.25}" cy="${c - r * 0.3}" r="${r * 0.45}" fill="#ffffff" fill-opacity="0.06" stroke-opacity="0.06"/>
  <rect x="${c - r * 0.07}" y="${c - r * 0.92}" width="${r * 0.14}" height="${r * 0.55}" rx="${r * 0.07}" fill="#ff7a3d"/></g>`;
}

export function blendInsert (size) {
  // The thermometer's needle, pointing at twelve, reaching the scale's ticks.
  const c = size / 2;
  return `<g><path d="M${c - 2.2},${c} L${c},${c - size * 0.53} L${c + 2.2},${c} Z" fill="#c8323a"/><circle cx="${c}" cy="${c}" r="${size * 0.1}" fill="#2a2724"/></g>`;
}

// Spawn spots: embers over the coal bed, sizzles along the steak's underside.
export function emberSpots (page) {
  const r = rng(1000 + PAGES.indexOf(page)), out = [];
  for (let i = 0; i < 36; i++) out.push([f(96 + r() * 368), f(356 + r() * 26)]);
  return out;
}

export function sizzleSpots (page) {
  const r = rng(2000 + PAGES.indexOf(page)), out = [];
  for (let i = 0; i < 40; i++) {
    const u = r(), x = 160 + u * 250;
    out.push([f(x), f(342 + 8 * Math.sin(u * Math.PI) + (r() - 0.5) * 6)]);
  }
  return out;
}
