// Runs both npm parsers over the benchmark paths (the file name of each, as they expect release names),
// times them on this one thread (CPU time, best of three rounds) and counts where they agree with our
// parse_paths output.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [ordner, unsereRate, werkzeugRate] = process.argv.slice(2);
const require = createRequire(join(resolve(ordner), 'package.json'));
const ptt = require('parse-torrent-title');
const ctrl = await import(pathToFileURL(require.resolve('@ctrl/video-filename-parser')).href);

const pfade = readFileSync(join(ordner, 'pfade.txt'), 'utf8').split('\n').filter((z) => z.length > 0);
const unsere = readFileSync(join(ordner, 'unsere.jsonl'), 'utf8').split('\n').filter((z) => z.length > 0).map((z) => JSON.parse(z));
const namen = pfade.map((p) => p.slice(p.lastIndexOf('/') + 1));

function messe(parse) {
  for (let i = 0; i < 2000; i++) parse(namen[i]);  // warm-up
  // CPU time, as for ours, and the best of three rounds, as ours takes the best of its rounds: other load on
  // the machine counts as little as it can on both sides.
  let r;
  let rate = 0;
  for (let runde = 0; runde < 3; runde++) {
    const start = process.cpuUsage();
    r = namen.map(parse);
    const t = process.cpuUsage(start);
    rate = Math.max(rate, namen.length / ((t.user + t.system) / 1e6));
  }
  return { r, rate };
}

const pttErg = messe((n) => {
  const x = ptt.parse(n);
  return { title: x.title, year: x.year, season: x.season, episode: x.episode };
});
const ctrlErg = messe((n) => {
  // As a caller would: a TV parse first, the film parse when that finds no episode.
  let x = ctrl.filenameParse(n, true);
  if (!x.isTv) x = ctrl.filenameParse(n, false);
  return {
    title: x.title,
    year: x.year ? Number(x.year) : undefined,
    season: x.seasons && x.seasons.length ? x.seasons[0] : undefined,
    episode: x.episodeNumbers && x.episodeNumbers.length ? x.episodeNumbers[0] : undefined,
  };
});

const form = (t) => (t ?? '').toString().normalize('NFC').toLowerCase().replace(/[^\p{L}\p{N}]+/gu, '');
const gleich = (a, b) => (a ?? null) === (b ?? null);

function vergleiche(ihre) {
  const z = { title: 0, year: 0, season: 0, episode: 0 };
  for (let i = 0; i < unsere.length; i++) {
    const u = unsere[i];
    const t = ihre[i];
    const titel = u.kind === 'episode' ? u.series : u.title;
    if (form(titel) === form(t.title)) z.title++;
    if (gleich(u.year, t.year)) z.year++;
    if (gleich(u.season, t.season)) z.season++;
    if (gleich(u.episode, t.episode)) z.episode++;
  }
  const p = (n) => `${((100 * n) / unsere.length).toFixed(1)} %`;
  return `title ${p(z.title)}, year ${p(z.year)}, season ${p(z.season)}, episode ${p(z.episode)}`;
}

const r = (x) => `${Math.round(x).toLocaleString('en')} paths/s`;
console.log(`paths: ${pfade.length}`);
console.log(`ours (kind + metadata, in process):     ${r(Number(unsereRate))}`);
console.log(`ours (tools/parse_paths, with I/O+JSON): ${r(Number(werkzeugRate))}`);
console.log(`parse-torrent-title:                    ${r(pttErg.rate)}  (ours ${(Number(unsereRate) / pttErg.rate).toFixed(1)}x)`);
console.log(`@ctrl/video-filename-parser:            ${r(ctrlErg.rate)}  (ours ${(Number(unsereRate) / ctrlErg.rate).toFixed(1)}x)`);
console.log(`agreement with parse-torrent-title:         ${vergleiche(pttErg.r)}`);
console.log(`agreement with @ctrl/video-filename-parser: ${vergleiche(ctrlErg.r)}`);
