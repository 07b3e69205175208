// Times d3-hierarchy's packSiblings on the circles BM_CirclePack packs (radius √weight, largest
// first), for the ratio in bench/d3/README.md. Usage:
//   bench_layouts --dump-weights > weights.json
//   node bench/d3/pack.mjs weights.json [batches]
// weights.json maps a count to its weights: {"50": [...], "151": [...], "200": [...]}.
//
// d3 places each circle tangent to two circles of a front chain around the packing (Wang et
// al.) and encloses the result in the smallest circle; ours searches a spiral for the first
// free point and pulls it in. Same inputs, different algorithms: the density column (circle
// area over enclosing-circle area) shows how tight each packing is.

import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { packSiblings } from 'd3-hierarchy';

const BATCH_MS = 200; // each batch runs the packing for about this long
const WARMUP_MS = 500; // lets the JIT settle before the first timed batch

// packSiblings writes x and y into the circles it is given and reads only r, so one array can
// be packed again and again.
function circlesOf(weights) {
    return weights.map((w) => ({ r: Math.sqrt(w), x: 0, y: 0 }));
}

// Circle area over the area of the enclosing circle d3 centres the packing on; throws when two
// circles overlap, so a broken input never gets timed.
function density(circles) {
    let area = 0;
    let outer = 0;
    for (let i = 0; i < circles.length; ++i) {
        const c = circles[i];
        area += c.r * c.r;
        outer = Math.max(outer, Math.hypot(c.x, c.y) + c.r);
        for (let j = 0; j < i; ++j) {
            const d = circles[j];
            if (Math.hypot(c.x - d.x, c.y - d.y) < (c.r + d.r) * (1 - 1e-9))
                throw new Error(`circles ${j} and ${i} overlap`);
        }
    }
    return area / (outer * outer);
}

// Microseconds per packing over one batch.
function batch(circles, iterations) {
    const start = performance.now();
    for (let i = 0; i < iterations; ++i)
        packSiblings(circles);
    return ((performance.now() - start) * 1e3) / iterations;
}

const [file, batchesArgument] = process.argv.slice(2);
if (!file) {
    console.error('usage: node pack.mjs WEIGHTS.json [batches]');
    process.exit(2);
}
const batches = Number(batchesArgument ?? 15);
const sets = JSON.parse(readFileSync(file, 'utf8'));

console.log('| n | d3 median µs | d3 min µs | density | batches |');
console.log('|---:|---:|---:|---:|---:|');
for (const [count, weights] of Object.entries(sets)) {
    const circles = circlesOf(weights);
    packSiblings(circles);
    const packed = density(circles);

    // Double the batch until it lasts a quarter of BATCH_MS, then size it to BATCH_MS.
    let iterations = 1;
    const warmupEnd = performance.now() + WARMUP_MS;
    while (performance.now() < warmupEnd) {
        if (batch(circles, iterations) * iterations < (BATCH_MS * 1e3) / 4)
            iterations *= 2;
    }
    iterations = Math.max(1, Math.round((BATCH_MS * 1e3) / batch(circles, iterations)));

    const times = [];
    for (let i = 0; i < batches; ++i)
        times.push(batch(circles, iterations));
    times.sort((a, b) => a - b);
    const median = times[Math.floor(times.length / 2)];
    console.log(
        `| ${count} | ${median.toFixed(1)} | ${times[0].toFixed(1)} | ${packed.toFixed(3)} | ${batches} × ${iterations} |`
    );
}
