// hls.js in headless Chromium plays an H.264 + AAC offer with a subtitle track to its end and shows its cues.
// The page, hls.js and the film are offers of one hls_serve, so they share one origin. Exits 77 (skipped)
// when Chromium or the npm packages are missing (tests/browser/setup installs them); under CI that fails.
// Usage: node hls_browser.mjs HLS_SERVE WORKDIR
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const hier = path.dirname(fileURLToPath(import.meta.url));
const [hlsServe, arbeit] = process.argv.slice(2);
const require = createRequire(path.join(hier, 'package.json'));

function ueberspringe(grund) {
  const ci = process.env.CI && !['false', '0'].includes(process.env.CI);
  console.log(`${ci ? 'FAIL' : 'SKIP'}: ${grund} (tests/browser/setup installs it)`);
  process.exit(ci ? 1 : 77);
}

const chromium = ['/usr/bin/chromium', '/usr/lib/chromium/chromium'].find((p) => fs.existsSync(p));
if (!chromium) ueberspringe('Debian chromium is not installed');
let playwright, hlsDatei;
try {
  playwright = require('playwright-core');
  hlsDatei = require.resolve('hls.js/dist/hls.min.js');
} catch {
  ueberspringe('npm packages hls.js and playwright-core are not installed');
}

fs.mkdirSync(arbeit, { recursive: true });
const film = path.join(arbeit, 'browser-h264-aac.mkv');
const srt = path.join(arbeit, 'browser.srt');
fs.writeFileSync(srt, '1\n00:00:01,000 --> 00:00:02,000\nErste Zeile\n\n' +
  '2\n00:00:07,000 --> 00:00:08,000\nZweite & letzte\n');
if (!fs.existsSync(film)) {
  const r = spawnSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=25:duration=10',
    '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=48000:duration=10', '-i', srt, '-map', '0:v', '-map', '1:a',
    '-map', '2', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-g', '50', '-c:a', 'aac',
    '-c:s', 'srt', '-metadata:s:s:0', 'language=deu', film + '.tmp.mkv'], { stdio: 'inherit' });
  if (r.status !== 0) throw new Error('ffmpeg scheiterte');
  fs.renameSync(film + '.tmp.mkv', film);
}
const seite = path.join(arbeit, 'seite.html');
fs.writeFileSync(seite, `<!doctype html><meta charset="utf-8"><video id="v" muted playsinline></video>
<script>
const p = new URLSearchParams(location.search);
const log = [];
window.ergebnis = new Promise((fertig, fehler) => {
  const s = document.createElement('script');
  s.src = p.get('lib');
  s.onerror = () => fehler('hls.js nicht geladen');
  s.onload = () => {
    const v = document.getElementById('v');
    const hls = new Hls({ subtitleDisplay: true });
    hls.on(Hls.Events.ERROR, (_, d) => { log.push('Fehler ' + d.details); if (d.fatal) fehler('hls.js: ' + d.details); });
    hls.on(Hls.Events.SUBTITLE_FRAG_PROCESSED, (_, d) => log.push('Segment ' + d.frag.sn + ' ' + d.success));
    hls.on(Hls.Events.SUBTITLE_TRACK_SWITCH, (_, d) => log.push('Wechsel ' + d.id));
    hls.on(Hls.Events.SUBTITLE_TRACK_LOADED, (_, d) => log.push('Liste ' + d.id));
    // The master playlist marks no rendition DEFAULT, so hls.js starts without one: choose the first once the
    // level (and with it its group of renditions) has loaded.
    hls.once(Hls.Events.LEVEL_LOADED, () => { hls.subtitleTrack = 0; });
    hls.on(Hls.Events.MANIFEST_PARSED, () => { v.playbackRate = 4; v.play(); });
    v.addEventListener('ended', () => {
      const texte = [];
      for (const t of v.textTracks) for (const c of (t.cues || [])) texte.push(c.text);
      fertig({ log, zeit: v.currentTime, dauer: v.duration, spuren: hls.subtitleTracks.map((t) => t.name), texte });
    });
    hls.on(Hls.Events.MEDIA_ATTACHED, () => hls.loadSource(p.get('src')));
    hls.attachMedia(v);
  };
  document.body.appendChild(s);
});
</script>`);

const dienst = spawn(hlsServe, [film, seite, hlsDatei], { stdio: ['pipe', 'pipe', 'inherit'] });
const urls = await new Promise((fertig, fehler) => {
  let text = '';
  dienst.stdout.on('data', (d) => {
    text += d;
    const zeilen = text.split('\n').filter(Boolean);
    if (zeilen.length >= 3) fertig(zeilen);
  });
  dienst.on('exit', (c) => fehler(new Error(`hls_serve endete mit ${c}`)));
});
const [master, seitenUrl, lib] = urls;
const browser = await playwright.chromium.launch({
  executablePath: chromium,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--autoplay-policy=no-user-gesture-required'],
});
let fehlgeschlagen = false;
try {
  const page = await browser.newPage();
  await page.goto(`${seitenUrl}?src=${encodeURIComponent(master)}&lib=${encodeURIComponent(lib)}`);
  const e = await page.evaluate(() => Promise.race([window.ergebnis,
    new Promise((_, f) => setTimeout(() => f('Zeitüberschreitung'), 60000))]));
  console.log(JSON.stringify(e));
  const erwartet = ['Erste Zeile', 'Zweite &amp; letzte'];
  if (Math.abs(e.zeit - 10) > 0.5) { console.error('nicht bis zum Ende gespielt'); fehlgeschlagen = true; }
  if (JSON.stringify(e.spuren) !== JSON.stringify(['Deutsch']) && JSON.stringify(e.spuren) !== JSON.stringify(['German'])) {
    console.error('Untertitelspuren:', e.spuren); fehlgeschlagen = true;
  }
  // VTTCue.text is the cue text as served, entities included.
  for (const t of erwartet) {
    if (!e.texte.includes(t)) { console.error('Untertitel fehlt:', t); fehlgeschlagen = true; }
  }
} catch (err) {
  console.error(String(err));
  fehlgeschlagen = true;
} finally {
  await browser.close();
  dienst.stdin.end();
}
process.exit(fehlgeschlagen ? 1 : 0);
