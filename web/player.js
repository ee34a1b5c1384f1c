// The page: files opened or dropped into a list, each run on the emulated PC by the
// module (picexe.js and picexe.wasm beside this file) with the chosen machine and DOS
// command tail, its monitor drawn on the canvas, keys typed on the canvas going to the
// emulated keyboard. URL parameters: url=FILE.EXE (relative to the page) plays that
// file, machine= and tail= set the run, fast=1 runs without pacing to the wall clock.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const context = canvas.getContext('2d');
  const status = $('status');
  const params = new URLSearchParams(location.search);
  const unpaced = params.get('fast') === '1';
  // play's exit code when the run was stopped before the program ended, as when the
  // player's window is closed.
  const stoppedCode = 254;

  const files = []; // {name, bytes}
  let module = null;
  let current = -1;
  let running = null; // the promise of the run in progress
  let warming = null; // the module's warm-up run at load (web_warm_up), until it ends
  let generation = 0; // the latest request to run; an older one gives way
  let wantPicture = false;
  let picture = null; // a canvas with the screen as it was when the picture was complete
  let runName = '';

  function say(text) {
    status.textContent = text;
  }

  // The browser's turn, as short as it can be: a message to ourselves is handled once
  // what is due (input, drawing) has been done, without a timer's minimum delay.
  const channel = new MessageChannel();
  const resumes = [];
  channel.port1.onmessage = () => resumes.shift()();
  function yieldToBrowser() {
    return new Promise((resolve) => {
      resumes.push(resolve);
      channel.port2.postMessage(0);
    });
  }

  function showFrame(pixels, width, height) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    // A view of the module's memory, not a copy: putImageData copies it once.
    const rgba = new Uint8ClampedArray(pixels.buffer, pixels.byteOffset, pixels.length);
    context.putImageData(new ImageData(rgba, width, height), 0, 0);
    if (wantPicture) {
      wantPicture = false;
      picture = document.createElement('canvas');
      picture.width = width;
      picture.height = height;
      picture.getContext('2d').drawImage(canvas, 0, 0);
      $('save').disabled = false;
    }
  }

  function pictureComplete(seconds, virtualSeconds) {
    performance.mark('picexe-picture');
    wantPicture = true;
    say(`${runName}: picture complete after ${seconds.toFixed(3)} s ` +
        `(${virtualSeconds.toFixed(6)} s on the emulated PC)`);
  }

  function cString(name) {
    return module.UTF8ToString(module.ccall(name, 'number', [], []));
  }

  function showList() {
    const list = $('list');
    list.textContent = '';
    files.forEach((f, i) => {
      const item = document.createElement('li');
      item.textContent = f.name;
      if (i === current) item.className = 'current';
      item.addEventListener('click', () => play(i));
      list.appendChild(item);
    });
  }

  function withFile(bytes, use) {
    const at = module._malloc(Math.max(1, bytes.length));
    module.HEAPU8.set(bytes, at);
    const done = () => module._free(at);
    let result;
    try {
      result = use(at);
    } catch (e) {
      done();
      throw e;
    }
    return Promise.resolve(result).finally(done);
  }

  async function runOne(index) {
    const f = files[index];
    current = index;
    showList();
    const machine = $('machine').value;
    const tail = $('tail').value;
    await withFile(f.bytes, (at) => {
      $('info').textContent = module.ccall('web_info', 'string', ['number', 'number', 'string'],
                                           [at, f.bytes.length, f.name]);
    });
    // The report and the run's start in tasks of their own, on a page that stays
    // responsive.
    await yieldToBrowser();
    picture = null;
    wantPicture = false;
    $('save').disabled = true;
    runName = f.name + (tail ? ' ' + tail : '') + ' (' + machine + ')';
    say(`${runName}: running`);
    canvas.focus();
    // The run's moments for whoever measures the page: its start, the complete picture
    // (pictureComplete) and its end.
    performance.mark('picexe-run');
    const code = await withFile(f.bytes, (at) => module.ccall(
        'web_play', 'number', ['number', 'number', 'string', 'string', 'string', 'number'],
        [at, f.bytes.length, f.name, machine, tail, unpaced ? 1 : 0], {async: true}));
    performance.mark('picexe-end');
    const message = cString('web_message');
    const stderr = cString('web_standard_error').replace(/\r\n/g, '\n').trim();
    if (code === stoppedCode && !message) {
      say(`${runName}: stopped`);
      return;
    }
    let text = status.textContent.startsWith(runName + ': picture complete')
                   ? status.textContent + '; ' : runName + ': ';
    text += `exit code ${code}`;
    if (stderr) text += '\n' + stderr;
    if (message) text += '\npicexe play: ' + message;
    say(text);
  }

  async function play(index) {
    if (!module || index < 0 || index >= files.length) return;
    const mine = ++generation;
    if (warming) {
      // A file is there: it need not wait for the warm-up.
      module._web_stop();
      await warming;
    }
    if (running) {
      module._web_stop();
      await running;
    }
    if (mine !== generation) return;
    running = runOne(index);
    try {
      await running;
    } catch (e) {
      say(`${files[index].name}: the player failed: ${e}`);
    } finally {
      running = null;
    }
  }

  async function addFiles(list) {
    const first = files.length;
    for (const file of list) files.push({name: file.name, bytes: new Uint8Array(await file.arrayBuffer())});
    showList();
    if (files.length > first) play(first);
  }

  let keyScratch = 0; // the module's memory for a key event's two names

  function setUp() {
    keyScratch = module._malloc(128);
    for (const line of cString('web_machines').split('\n')) {
      if (!line) continue;
      const [name, description] = line.split('\t');
      const option = document.createElement('option');
      option.value = name;
      option.textContent = name;
      option.title = description;
      $('machine').appendChild(option);
    }
    const machine = params.get('machine');
    if (machine !== null) {
      if (![...$('machine').options].some((o) => o.value === machine)) {
        // Kept as given, so that the run says what is wrong with it.
        const option = document.createElement('option');
        option.value = option.textContent = machine;
        $('machine').appendChild(option);
      }
      $('machine').value = machine;
    }
    if (params.get('tail') !== null) $('tail').value = params.get('tail');

    $('files').addEventListener('change', (e) => {
      addFiles(e.target.files);
      e.target.value = '';
    });
    document.addEventListener('dragover', (e) => {
      e.preventDefault();
      document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
    document.addEventListener('drop', (e) => {
      e.preventDefault();
      document.body.classList.remove('dragging');
      if (e.dataTransfer && e.dataTransfer.files.length) addFiles(e.dataTransfer.files);
    });
    $('run').addEventListener('click', () => play(current));
    $('scale').addEventListener('change', (e) => {
      canvas.classList.toggle('nearest', e.target.value === 'nearest');
    });
    $('fullscreen').addEventListener('click', toggleFullscreen);
    $('save').addEventListener('click', savePicture);
    canvas.addEventListener('keydown', (e) => {
      if (e.altKey && e.key === 'Enter') {
        // The window's own key, as in the player's window.
        toggleFullscreen();
        e.preventDefault();
        return;
      }
      if (!running) return;
      // Straight to the module, not through ccall, which holds a call back until the run
      // in progress has ended.
      const key = keyScratch, code = keyScratch + 64;
      module.stringToUTF8(e.key, key, 64);
      module.stringToUTF8(e.code, code, 64);
      const taken = module._web_key(key, code, e.ctrlKey ? 1 : 0, e.altKey ? 1 : 0,
                                    e.getModifierState('NumLock') ? 1 : 0);
      if (taken) e.preventDefault();
    });

    say('Open or drop a picture executable.');
    // While the page waits for a file, a short run of a built-in picture that shows
    // nothing has the browser compile the busy code optimised (web_warm_up).
    warming = module.ccall('web_warm_up', null, [], [], {async: true})
                  .catch(() => {})
                  .finally(() => {
                    warming = null;
                    performance.mark('picexe-warm');
                  });
    const url = params.get('url');
    if (url) {
      const name = decodeURIComponent(url.split(/[?#]/)[0].split('/').pop()) || url;
      fetch(url)
          .then((r) => {
            if (!r.ok) throw new Error(`${r.status} ${r.statusText}`);
            return r.arrayBuffer();
          })
          .then((buffer) => {
            files.push({name, bytes: new Uint8Array(buffer)});
            showList();
            play(files.length - 1);
          })
          .catch((e) => say(`cannot read ${url}: ${e.message}`));
    }
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else $('monitor').requestFullscreen().then(() => canvas.focus(), () => {});
  }

  function savePicture() {
    if (!picture) return;
    picture.toBlob((blob) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = files[current].name.replace(/\.[^.]*$/, '') + '.png';
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  }

  createPlayerModule({showFrame, pictureComplete, yieldToBrowser})
      .then((m) => {
        module = m;
        setUp();
      })
      .catch((e) => say(`The player could not start: ${e}`));
})();
