// Times d3-voronoi-map on the weights our Voronoi benchmark partitions, for the ratio in
// bench/d3/README.md. Usage:
//   bench_layouts --dump-weights > weights.json
//   node bench/d3/voronoi.mjs weights.json [runs]
// weights.json maps a count to its weights: {"50": [...], "151": [...], "200": [...]}.

import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { voronoiMapSimulation } from 'd3-voronoi-map';

const WIDTH = 800;
const HEIGHT = 600;
const CONVERGENCE = 0.03;
const MAX_ITERATIONS = 80;
const SEED = 42;
const WARMUP_RUNS = 3;

// mulberry32: a small seeded generator, so every run starts from the same sites.
function seededRandom(seed) {
    let state = seed >>> 0;
    return () => {
        state = (state + 0x6d2b79f5) >>> 0;
        let t = state;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

function polygonArea(polygon) {
    let sum = 0;
    for (let k = 0; k < polygon.length; ++k) {
        const [ax, ay] = polygon[k];
        const [bx, by] = polygon[(k + 1) % polygon.length];
        sum += ax * by - bx * ay;
    }
    return Math.abs(sum) / 2;
}

// Runs one simulation to its end; returns the cell polygons in input order and the iterations.
function partition(weights) {
    const data = weights.map((weight, index) => ({ weight, index }));
    const simulation = voronoiMapSimulation(data)
        .weight((d) => d.weight)
        .clip([[0, 0], [0, HEIGHT], [WIDTH, HEIGHT], [WIDTH, 0]])
        .convergenceRatio(CONVERGENCE)
        .maxIterationCount(MAX_ITERATIONS)
        .prng(seededRandom(SEED))
        .stop(); // no timer: we drive the ticks ourselves
    let state = simulation.state();
    while (!state.ended) {
        simulation.tick();
        state = simulation.state();
    }
    const cells = new Array(weights.length).fill(null);
    for (const polygon of state.polygons)
        cells[polygon.site.originalObject.data.originalData.index] = polygon;
    return { cells, iterations: state.iterationCount, convergenceRatio: state.convergenceRatio };
}

// Worst |a − t| / t against the true shares, and against the shares d3 aims at (it raises every
// weight to at least minWeightRatio (1 %) of the largest).
function worstErrors(weights, cells) {
    const total = WIDTH * HEIGHT;
    const floor = Math.max(...weights) * 0.01;
    const raised = weights.map((w) => Math.max(w, floor));
    const sum = (values) => values.reduce((a, b) => a + b, 0);
    const weightSum = sum(weights);
    const raisedSum = sum(raised);
    let ownTargets = 0;
    let trueTargets = 0;
    weights.forEach((weight, i) => {
        const area = cells[i] ? polygonArea(cells[i]) : 0;
        const target = Math.max((total * weight) / weightSum, 1e-9);
        const raisedTarget = (total * raised[i]) / raisedSum;
        trueTargets = Math.max(trueTargets, Math.abs(area - target) / target);
        ownTargets = Math.max(ownTargets, Math.abs(area - raisedTarget) / raisedTarget);
    });
    return { trueTargets, ownTargets };
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

const [file, runsArgument] = process.argv.slice(2);
if (!file) {
    console.error('usage: node voronoi.mjs WEIGHTS.json [runs]');
    process.exit(2);
}
const runs = Number(runsArgument ?? 9);
const sets = JSON.parse(readFileSync(file, 'utf8'));

console.log(
    '| n | d3 wall ms (median) | d3 CPU ms (median) | iterations | d3 area error ratio | worst cell error (true targets) | worst cell error (d3 targets) |'
);
console.log('|---:|---:|---:|---:|---:|---:|---:|');
for (const [count, weights] of Object.entries(sets)) {
    for (let i = 0; i < WARMUP_RUNS; ++i)
        partition(weights);
    const walls = [];
    const cpus = [];
    let result;
    for (let i = 0; i < runs; ++i) {
        // Process CPU time stays comparable with Google Benchmark's CPU column when other work
        // shares the cores; it includes V8's garbage collector and compiler threads.
        const cpuStart = process.cpuUsage();
        const start = performance.now();
        result = partition(weights);
        walls.push(performance.now() - start);
        const cpu = process.cpuUsage(cpuStart);
        cpus.push((cpu.user + cpu.system) / 1e3);
    }
    const errors = worstErrors(weights, result.cells);
    console.log(
        `| ${count} | ${median(walls).toFixed(1)} | ${median(cpus).toFixed(1)} | ${result.iterations} | ` +
            `${result.convergenceRatio.toFixed(4)} | ${errors.trueTargets.toFixed(4)} | ${errors.ownTargets.toFixed(4)} |`
    );
}
