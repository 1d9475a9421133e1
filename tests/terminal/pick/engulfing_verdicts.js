// Writes engulfing_pairs.csv: random pairs of day bars with two-decimal
// prices and the verdicts of the bullish and bearish engulfing patterns of
// the npm package technicalindicators 3.1.0, an independent reading of the
// two formations the pattern engine calls 22 and 24.
//
//   npm install technicalindicators@3.1.0 && node engulfing_verdicts.js > engulfing_pairs.csv
const ti = require('technicalindicators');

let seed = 20261217;
function random() {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
}
function price(base, spread) {
  return Math.round((base + (random() - 0.5) * spread) * 100) / 100;
}

console.log('open1,high1,low1,close1,open2,high2,low2,close2,bullish,bearish');
for (let n = 0; n < 2000; ++n) {
  const spread = [0.04, 0.2, 1.0][n % 3];
  const o1 = price(10, spread), c1 = price(10, spread);
  const o2 = price(10, spread * 1.5), c2 = price(10, spread * 1.5);
  const h1 = Math.round((Math.max(o1, c1) + random() * 0.05) * 100) / 100;
  const l1 = Math.round((Math.min(o1, c1) - random() * 0.05) * 100) / 100;
  const h2 = Math.round((Math.max(o2, c2) + random() * 0.05) * 100) / 100;
  const l2 = Math.round((Math.min(o2, c2) - random() * 0.05) * 100) / 100;
  const input = {open: [o1, o2], high: [h1, h2], low: [l1, l2], close: [c1, c2]};
  const bull = ti.bullishengulfingpattern(input) ? 1 : 0;
  const bear = ti.bearishengulfingpattern(input) ? 1 : 0;
  console.log([o1, h1, l1, c1, o2, h2, l2, c2].map(v => v.toFixed(2)).concat([bull, bear]).join(','));
}
