// The web page in a real browser: Debian's chromium, headless, through puppeteer-core,
// the page and the test's files served on 127.0.0.1 on a free port.
//   node page_test.js --page DIR --files DIR CASE
// The files folder holds the picture executables the builder made for the test and
// what extract wrote of them. Each case prints what it checked and exits 0 when it
// held, 1 when it did not.
'use strict';

const http = require('http');
const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');

function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) throw new Error(`${name} DIR is missing`);
  return path.resolve(process.argv[at + 1]);
}

const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// The page at /, the test's files under /files/.
function serve(pageDir, filesDir) {
  const server = http.createServer((req, res) => {
    const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const [dir, rel] = url.startsWith('/files/') ? [filesDir, url.slice(7)]
                                                  : [pageDir, url === '/' ? 'index.html' : url.slice(1)];
    const file = path.join(dir, rel);
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {'Content-Type': types[path.extname(file).toLowerCase()] ||
                                        'application/octet-stream'});
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const statusOf = () => document.getElementById('status').textContent;

async function waitForStatus(page, pattern, timeout = 60000) {
  try {
    await page.waitForFunction((p) => new RegExp(p).test(document.getElementById('status').textContent),
                               {timeout, polling: 50}, pattern.source);
  } catch (e) {
    throw new Error(`status never matched ${pattern}: "${await page.evaluate(statusOf)}"`);
  }
  return page.evaluate(statusOf);
}

// The canvas against the PNG file extract wrote, decoded by the browser: the size and
// the count of pixels that differ, with the first of them.
function compareWithPng(pngUrl) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onerror = () => reject(new Error('cannot load ' + pngUrl));
    img.onload = () => {
      const canvas = document.getElementById('screen');
      const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const cx = c.getContext('2d');
      cx.drawImage(img, 0, 0);
      const expected = cx.getImageData(0, 0, img.width, img.height).data;
      let differ = 0, first = null;
      if (canvas.width === img.width && canvas.height === img.height)
        for (let i = 0; i < expected.length; i += 4)
          if (shown[i] !== expected[i] || shown[i + 1] !== expected[i + 1] ||
              shown[i + 2] !== expected[i + 2] || shown[i + 3] !== expected[i + 3]) {
            if (!first) first = {x: (i / 4) % img.width, y: Math.floor(i / 4 / img.width),
                                 shown: [...shown.slice(i, i + 3)], png: [...expected.slice(i, i + 3)]};
            ++differ;
          }
      resolve({canvas: [canvas.width, canvas.height], png: [img.width, img.height], differ, first});
    };
    img.src = pngUrl;
  });
}

// The emulated PC's seconds to the complete picture, in the page's status line or in
// what the native player printed with -v.
function virtualSeconds(text) {
  const m = /picture complete after [0-9.e-]+ s \(([0-9.e-]+) s on the emulated PC\)/.exec(text);
  if (!m) throw new Error(`no time to the picture in "${text}"`);
  return Number(m[1]);
}

function sameVirtualTime(status, native, what) {
  const page = virtualSeconds(status), there = virtualSeconds(native);
  check(Math.abs(page - there) < 2e-6,
        `${what}: picture complete after ${page} s on the emulated PC, as natively (${there} s)`);
}

function check(condition, what) {
  if (!condition) throw new Error(what);
  console.log('ok:', what);
}

// A picture shown on the canvas exactly as extract writes it, and the info panel as info
// prints it.
async function canvasCase(page, ctx, {file, machine}) {
  await page.goto(`${ctx.base}?url=files/${file}.EXE&machine=${machine}&fast=1`);
  const status = await waitForStatus(page, /picture complete/);
  console.log('status:', status);
  const r = await page.evaluate(compareWithPng, `files/${file}.png`);
  check(r.canvas.join('x') === r.png.join('x'),
        `${file}.EXE on ${machine}: canvas ${r.canvas.join('x')}, extract's PNG ${r.png.join('x')}`);
  check(r.differ === 0, `${file}.EXE on ${machine}: ${r.differ} pixels differ from extract's PNG` +
                            (r.first ? ' ' + JSON.stringify(r.first) : ''));
  sameVirtualTime(status, ctx.read(`${file}.native.txt`), `${file}.EXE, unpaced`);
  const info = await page.$eval('#info', (e) => e.textContent);
  check(info === ctx.read(`${file}.info.txt`), `${file}.EXE: the info panel is what picexe info prints`);
}

const cases = {
  canvas_12h: (page, ctx) => canvasCase(page, ctx, {file: 'P12', machine: 'vga'}),
  canvas_et4000: (page, ctx) => canvasCase(page, ctx, {file: 'ET4000', machine: 'et4000'}),

  // Paced to the wall clock: /KYN waits; a key not in the list changes nothing, N is the
  // second key of the list.
  async keys(page, ctx) {
    await page.goto(`${ctx.base}?url=files/P12.EXE&tail=${encodeURIComponent('/KYN')}`);
    sameVirtualTime(await waitForStatus(page, /picture complete/),
                    ctx.read('P12.KYN.native.txt'), 'P12.EXE /KYN, paced');
    await page.focus('#screen');
    await page.keyboard.press('KeyX');
    await new Promise((r) => setTimeout(r, 500));
    const waiting = await page.evaluate(statusOf);
    check(!/exit code/.test(waiting), `X is not one of /KYN's keys: the run goes on ("${waiting}")`);
    await page.keyboard.press('KeyN');
    const status = await waitForStatus(page, /exit code/, 20000);
    check(/picture complete after [0-9.]+ s \([0-9.]+ s on the emulated PC\); exit code 2$/.test(status), `N ends /KYN with exit code 2 ("${status}")`);
  },

  // What play says of a bad file, and its exit code, on the page; the page goes on.
  async damaged(page, ctx) {
    for (const file of ['DAMAGED', 'NOTEXE']) {
      await page.goto(`${ctx.base}?url=files/${file}.EXE&fast=1`);
      const status = await waitForStatus(page, /exit code/);
      const code = ctx.read(`${file}.code.txt`).trim();
      const said = ctx.read(`${file}.play.txt`).trim();
      check(status.includes(`exit code ${code}`), `${file}.EXE: exit code ${code} ("${status}")`);
      check(said.length > 0 && status.endsWith(said), `${file}.EXE: play's words "${said}" on the page`);
    }
  },

  // A file dropped on the page joins the list and plays, once the page's warm-up run at
  // load has ended (the other cases start theirs while it runs), which leaves the page
  // as it was.
  async dropped(page, ctx) {
    await page.goto(ctx.base + '?fast=1');
    await waitForStatus(page, /Open or drop/);
    await page.waitForFunction(() => performance.getEntriesByName('picexe-warm').length > 0,
                               {timeout: 60000, polling: 20});
    const idle = await page.evaluate(statusOf);
    check(idle === 'Open or drop a picture executable.', `the warm-up says nothing ("${idle}")`);
    await page.evaluate(async () => {
      const bytes = await (await fetch('files/P12.EXE')).arrayBuffer();
      const data = new DataTransfer();
      data.items.add(new File([bytes], 'DROPPED.EXE'));
      document.getElementById('screen').dispatchEvent(
          new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
    });
    const status = await waitForStatus(page, /picture complete/);
    check(status.startsWith('DROPPED.EXE'), `the dropped file plays ("${status}")`);
    const list = await page.$$eval('#list li', (items) => items.map((i) => i.textContent));
    check(list.join() === 'DROPPED.EXE', `the list holds the dropped file (${list.join()})`);
    const r = await page.evaluate(compareWithPng, 'files/P12.png');
    check(r.differ === 0 && r.canvas.join('x') === '640x480', `the dropped file's picture is shown`);
  },
};

module.exports = {option, serve, puppeteer};

if (require.main === module) {
  const name = process.argv[process.argv.length - 1];
  if (!cases[name]) {
    console.error(`no case ${name}: one of ${Object.keys(cases).join(' ')}`);
    process.exit(2);
  }
  let browser = null, server = null;
  (async () => {
    const filesDir = option('--files');
    server = await serve(option('--page'), filesDir);
    browser = await puppeteer.launch({
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      headless: 'new',
      args: ['--no-sandbox', '--disable-gpu'],
    });
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    const ctx = {
      base: `http://127.0.0.1:${server.address().port}/`,
      read: (f) => fs.readFileSync(path.join(filesDir, f), 'latin1'),
    };
    await cases[name](page, ctx);
    check(errors.length === 0, `no script errors on the page (${errors.join('; ')})`);
  })().then(() => 0, (e) => {
    console.error('FAILED:', e.message);
    return 1;
  }).then(async (code) => {
    if (browser) await browser.close();
    if (server) server.close();
    process.exit(code);
  });
}
