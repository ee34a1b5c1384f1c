// The web page's speed beside the native player's, for one picture executable run
// unpaced (fast=1 on the page, --headless natively) with a time limit, so that it ends
// by itself:
//   node bench/web_speed.js --picexe PICEXE --page DIR --file FILE.EXE
//        [--tail /T1] [--machine vga] [--loads 5] [--runs 5]
// Each figure is the wall time from the program's start on the emulated PC (the file
// loaded, the machine set up) to the complete picture, as the player's session measures
// it on both sides: `play -v`'s "picture complete after", and the page's status line.
// The page's runs: the first of a page freshly loaded in a browser context of its own
// (nothing of the module cached), then "Run again" --runs times. Beside them, from the
// page's own marks: the run's start in the page (the info report, the file's copy and
// the machine's set-up before the program starts) to the picture, and for a first run
// the page's navigation to the picture. Then the file dropped on a freshly loaded page
// once the page's warm-up run at load has ended. The longest task on the browser's main thread
// during the run (the browser reports tasks of 50 ms or more).
'use strict';

const {spawnSync} = require('child_process');
const path = require('path');
const {serve, puppeteer} = require('../tests/web/page_test.js');

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  if (at >= 0 && at + 1 < process.argv.length) return process.argv[at + 1];
  if (fallback === undefined) throw new Error(`${name} is missing`);
  return fallback;
}

const secondsToPicture = (text) => {
  const m = /picture complete after ([0-9.e-]+) s/.exec(text);
  if (!m) throw new Error(`no time to the picture in "${text}"`);
  return Number(m[1]);
};

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return {min: sorted[0], median, max: sorted[sorted.length - 1]};
}

const ms = (s) => (s * 1000).toFixed(1).padStart(7);
function line(label, values, native) {
  const s = stats(values);
  let text = `${label.padEnd(56)} ${ms(s.min)} ${ms(s.median)} ${ms(s.max)} ms`;
  if (native) text += `   ${(s.median / native).toFixed(2)}x native`;
  console.log(text);
}

// One run in the page, from its marks and the status line, once it has ended.
async function finishedRun(page) {
  await page.waitForFunction(
      () => /exit code/.test(document.getElementById('status').textContent) &&
            performance.getEntriesByName('picexe-end').length > 0,
      {timeout: 60000, polling: 10});
  return page.evaluate(() => {
    const at = (name) => performance.getEntriesByName(name)[0].startTime;
    const start = at('picexe-run'), picture = at('picexe-picture'), end = at('picexe-end');
    const longest = Math.max(0, ...window.speedLongTasks.filter((t) => t.end > start && t.start < end)
                                      .map((t) => t.duration));
    return {status: document.getElementById('status').textContent, fromStart: (picture - start) / 1000,
            fromLoad: picture / 1000, longest: longest / 1000};
  });
}

(async () => {
  const file = path.resolve(option('--file'));
  const tail = option('--tail', '/T1');
  const machine = option('--machine', 'vga');
  const loads = Number(option('--loads', '5'));
  const runs = Number(option('--runs', '5'));

  const native = [];
  for (let i = 0; i < loads * runs; ++i) {
    const run = spawnSync(option('--picexe'),
                          ['play', file, '--headless', '-v', '--machine', machine, '--', tail],
                          {stdio: ['ignore', 'ignore', 'pipe'], encoding: 'latin1'});
    native.push(secondsToPicture(run.stderr));
  }

  const server = await serve(path.resolve(option('--page')), path.dirname(file));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: 'new',
    args: ['--no-sandbox', '--disable-gpu'],
  });
  const first = [], firstFromStart = [], firstFromLoad = [], later = [], laterFromStart = [];
  const longest = [], dropped = [], droppedFromStart = [];
  try {
    for (let load = 0; load < loads; ++load) {
      const context = await browser.createIncognitoBrowserContext();
      const page = await context.newPage();
      await page.evaluateOnNewDocument(() => {
        window.speedLongTasks = [];
        new PerformanceObserver((list) => {
          for (const t of list.getEntries())
            window.speedLongTasks.push({start: t.startTime, end: t.startTime + t.duration,
                                        duration: t.duration});
        }).observe({type: 'longtask', buffered: true});
      });
      const url = `http://127.0.0.1:${server.address().port}/?url=files/${path.basename(file)}` +
                  `&fast=1&machine=${machine}&tail=${encodeURIComponent(tail)}`;
      await page.goto(url);
      let r = await finishedRun(page);
      first.push(secondsToPicture(r.status));
      firstFromStart.push(r.fromStart);
      firstFromLoad.push(r.fromLoad);
      longest.push(r.longest);
      for (let i = 0; i < runs; ++i) {
        await page.evaluate(() => {
          performance.clearMarks();
          document.getElementById('run').click();
        });
        r = await finishedRun(page);
        later.push(secondsToPicture(r.status));
        laterFromStart.push(r.fromStart);
        longest.push(r.longest);
      }
      await context.close();

      // The same file dropped on a freshly loaded page once its warm-up has ended.
      const dropContext = await browser.createIncognitoBrowserContext();
      const dropPage = await dropContext.newPage();
      await dropPage.evaluateOnNewDocument(() => { window.speedLongTasks = []; });
      await dropPage.goto(`http://127.0.0.1:${server.address().port}/?fast=1&machine=${machine}` +
                          `&tail=${encodeURIComponent(tail)}`);
      await dropPage.waitForFunction(() => performance.getEntriesByName('picexe-warm').length > 0,
                                     {timeout: 60000, polling: 10});
      await dropPage.evaluate(async (name) => {
        const bytes = await (await fetch('files/' + name)).arrayBuffer();
        const data = new DataTransfer();
        data.items.add(new File([bytes], name));
        document.body.dispatchEvent(
            new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
      }, path.basename(file));
      r = await finishedRun(dropPage);
      dropped.push(secondsToPicture(r.status));
      droppedFromStart.push(r.fromStart);
      await dropContext.close();
    }
  } finally {
    await browser.close();
    server.close();
  }

  const n = stats(native).median;
  console.log(`${path.basename(file)} ${tail} on ${machine}: ${loads} page loads, ${runs} runs ` +
              `again each; ${native.length} native runs`);
  console.log(`${''.padEnd(56)}     min  median     max`);
  line('native play --headless -v', native);
  line('page, first run (status line)', first, n);
  line('page, first run, from the run\'s start', firstFromStart, n);
  line('page, first run, from the navigation', firstFromLoad, n);
  line('page, dropped after the warm-up (status line)', dropped, n);
  line('page, dropped after the warm-up, from the run\'s start', droppedFromStart, n);
  line('page, runs again (status line)', later, n);
  line('page, runs again, from the run\'s start', laterFromStart, n);
  const l = stats(longest);
  console.log(`longest main-thread task in a run: ${l.max ? ms(l.max) + ' ms' : 'none of 50 ms or more'}`);
})().catch((e) => {
  console.error('web_speed:', e.message);
  process.exit(1);
});
