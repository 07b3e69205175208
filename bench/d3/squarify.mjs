// Times d3-hierarchy's treemapSquarify on the weights BM_TreemapSquarify lays out, for the ratio
// in bench/d3/README.md. Usage:
//   bench_layouts --dump-weights > weights.json
//   node bench/d3/squarify.mjs weights.json [batches]
// weights.json maps a count to its weights: {"50": [...], "151": [...], "200": [...]}.
//
// d3 defaults to the golden ratio as its target aspect ratio; ratio(1) is the classic
// algorithm of Bruls, Huizing and van Wijk that our squarify follows, so both place the same
// rectangles (the script checks the layout covers the area before it times anything).

import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { treemapSquarify } from 'd3-hierarchy';

const WIDTH = 900;
const HEIGHT = 600;
const BATCH_MS = 200; // each batch runs the layout for about this long
const WARMUP_MS = 500; // lets the JIT settle before the first timed batch

const tile = treemapSquarify.ratio(1);

// The node shape d3's tiling functions read: a parent with a value and valued children, as
// d3.hierarchy(...).sum(...) would give one flat level. The tiling writes x0/y0/x1/y1 into the
// children and allocates its rows, as in a real treemap pass.
function level(weights) {
    const children = weights.map((value) => ({ value, x0: 0, y0: 0, x1: 0, y1: 0 }));
    return { value: weights.reduce((a, b) => a + b, 0), children };
}

function coveredArea(parent) {
    return parent.children.reduce((sum, c) => sum + (c.x1 - c.x0) * (c.y1 - c.y0), 0);
}

// Nanoseconds per layout over one batch of `iterations`: wall-clock and process CPU time (the
// latter stays comparable with Google Benchmark's CPU column when other work shares the cores;
// it includes V8's garbage collector and compiler threads).
function batch(parent, iterations) {
    const cpuStart = process.cpuUsage();
    const start = performance.now();
    for (let i = 0; i < iterations; ++i)
        tile(parent, 0, 0, WIDTH, HEIGHT);
    const wall = ((performance.now() - start) * 1e6) / iterations;
    const cpu = process.cpuUsage(cpuStart);
    return { wall, cpu: ((cpu.user + cpu.system) * 1e3) / iterations };
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

// Warms the JIT up, then finds how many layouts fill one batch of about BATCH_MS.
function calibrate(parent) {
    const warmupEnd = performance.now() + WARMUP_MS;
    while (performance.now() < warmupEnd)
        tile(parent, 0, 0, WIDTH, HEIGHT);
    for (let iterations = 1;; iterations *= 2) {
        const ms = (batch(parent, iterations).wall * iterations) / 1e6;
        if (ms >= BATCH_MS / 10)
            return Math.ceil((iterations * BATCH_MS) / ms);
    }
}

const [file, batchesArgument] = process.argv.slice(2);
if (!file) {
    console.error('usage: node squarify.mjs WEIGHTS.json [batches]');
    process.exit(2);
}
const batches = Number(batchesArgument ?? 15);
const sets = JSON.parse(readFileSync(file, 'utf8'));

console.log('| n | d3 wall ns (median) | d3 CPU ns (median) | batches |');
console.log('|---:|---:|---:|---:|');
for (const [count, weights] of Object.entries(sets)) {
    const parent = level(weights);
    tile(parent, 0, 0, WIDTH, HEIGHT);
    const covered = coveredArea(parent);
    if (Math.abs(covered - WIDTH * HEIGHT) > 1e-6 * WIDTH * HEIGHT)
        throw new Error(`n = ${count}: the rectangles cover ${covered}, not ${WIDTH * HEIGHT}`);

    const iterations = calibrate(parent);
    const walls = [];
    const cpus = [];
    for (let i = 0; i < batches; ++i) {
        const { wall, cpu } = batch(parent, iterations);
        walls.push(wall);
        cpus.push(cpu);
    }
    console.log(`| ${count} | ${median(walls).toFixed(0)} | ${median(cpus).toFixed(0)} | ${batches} × ${iterations} |`);
}
