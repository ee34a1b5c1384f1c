#!/usr/bin/env node
// Runs a batch of DOS programs in DOSBox-X, headless: the WebAssembly build of the npm
// package `emulators`, under Node.js. It takes the same working directory as a DOSBox
// run and leaves in it what the programs wrote, so that one harness reads both.
//
//   node run_batch.js DIR SECONDS
//
// DIR holds dosbox.conf (its [autoexec] section is replaced: the script mounts the
// emulated C: drive itself), RUN.BAT ("@ECHO OFF", then one program a line, each run
// under DOSRUN.COM: "DOSRUN.COM ERRFILE CODEFILE PROGRAM [TAIL...]") and every other
// file the programs need. Every file that the batch creates or changes on C: is written
// back into DIR; DIR/dosbox.log gets the shell's output, DOSBox-X's messages and what
// this script did.
//
// This build of DOSBox-X gives no sign when the batch ends (its exit event does not
// fire), so the batch ends by writing a marker file that the script waits for. It also
// fails now and then when a program ends that wrote to an inherited file handle: the
// WebAssembly traps in DOS_CloseFile, called from DOS_Terminate: measured in one run of
// 30 such programs on an idle machine, one of 8 on a loaded one. The emulated drive can
// still be read then: the script keeps what the finished lines wrote (a line is finished
// when its CODEFILE is there) and starts DOSBox-X again on the rest of the batch, from
// the line that was running. Any other trap, or the same line trapping ten times, ends
// the run.
//
// Exit status: 0 the batch ran to its end; 124 it did not end within SECONDS; 2 usage or
// unreadable input; 3 DOSBox-X failed (the log says how).
"use strict";

const fs = require("fs");
const path = require("path");

const end_marker = "BATCH.END";
const tries_per_line = 10;
const poll_ms = 100;
const log_name = "dosbox.log";

function usage() {
  process.stderr.write("usage: node run_batch.js DIR SECONDS\n");
  process.exit(2);
}

const [dir, seconds_text] = process.argv.slice(2);
const seconds = Number(seconds_text);
if (!dir || !(seconds > 0)) usage();

require("emulators");  // sets globalThis.emulators
const emulators = globalThis.emulators;
const package_dir = path.dirname(require.resolve("emulators"));
emulators.pathPrefix = package_dir + "/";

let log = "";
const note = (text) => {
  log += "[run_batch] " + text + "\n";
};

// The names of the WebAssembly functions, from the symbol list the package ships beside
// the module ("INDEX:NAME" lines), to say where a trap happened.
function wasm_function_names() {
  const names = new Map();
  try {
    const text = fs.readFileSync(path.join(package_dir, "wdosbox-x.js.symbols"), "utf8");
    for (const line of text.split("\n")) {
      const colon = line.indexOf(":");
      if (colon > 0) names.set(Number(line.slice(0, colon)), line.slice(colon + 1));
    }
  } catch (e) {
    note("no symbol list: " + e.message);
  }
  return names;
}

// The functions of a trap's stack, innermost first.
function trap_stack(error, names) {
  const frames = [];
  for (const m of String(error && error.stack).matchAll(/wasm-function\[(\d+)\]/g)) {
    const index = Number(m[1]);
    frames.push(names.get(index) || "wasm-function[" + index + "]");
  }
  return frames;
}

// A file's contents in an ArrayBuffer of its own: the package hands the buffer itself
// over to the emulator, and Node's small file reads share one pool buffer.
function read_own(file) {
  return new Uint8Array(fs.readFileSync(file));
}

function with_autoexec(conf, lines) {
  const kept = [];
  let in_autoexec = false;
  for (const line of conf.split(/\r?\n/)) {
    const section = line.match(/^\s*\[([^\]]*)\]/);
    if (section) in_autoexec = section[1].trim().toLowerCase() === "autoexec";
    if (!in_autoexec) kept.push(line);
  }
  return kept.join("\n") + "\n[autoexec]\n" + lines.join("\n") + "\n";
}

// The batch's program lines, each with the code file that DOSRUN writes last.
function batch_lines(text) {
  const lines = [];
  for (const line of text.split(/\r?\n/)) {
    const words = line.trim().split(/\s+/);
    if (words[0] === "" || words[0].toUpperCase() === "@ECHO") continue;
    if (words[0].toUpperCase() !== "DOSRUN.COM" || words.length < 4)
      throw new Error("not a DOSRUN line in RUN.BAT: '" + line + "'");
    lines.push({ text: line, code_file: words[2].toUpperCase(), tries: 0 });
  }
  return lines;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// What the machine answers, or an error when it has not answered within a few seconds
// (a machine that trapped may not answer at all).
function answer(promise, what) {
  const late = sleep(5000).then(() => {
    throw new Error("DOSBox-X gave no answer to " + what);
  });
  return Promise.race([promise, late]);
}

// A trap of the WebAssembly surfaces as an exception that nobody catches; it belongs to
// the run under way. One from a machine already left behind is only noted.
let current_run = null;
process.on("uncaughtException", (error) => {
  if (current_run && !current_run.trapped) current_run.trapped = error;
  else note("a later trap: " + String(error && error.message));
});

// Runs DOSBox-X once over `lines`. Resolves with "ended", "time" or {trap: stack}, and
// with the files of the emulated drive that are not inputs as they were given.
async function run_once(conf, inputs, lines, deadline, names) {
  const batch = "@ECHO OFF\r\n" + lines.map((l) => l.text + "\r\n").join("");
  const init = [
    {
      dosboxConf: with_autoexec(conf, ["mount c .", "c:", "call RUN.BAT", "echo.>" + end_marker]),
      jsdosConf: { version: "8" },
    },
  ];
  for (const [name, bytes] of inputs) init.push({ path: name, contents: new Uint8Array(bytes) });
  init.push({ path: "RUN.BAT", contents: new TextEncoder().encode(batch) });

  const run = { trapped: null };
  current_run = run;
  const ci = await emulators.dosboxXNode(init);
  ci.events().onStdout((text) => {
    log += text;
  });
  ci.events().onMessage((kind, ...args) => {
    log += "[" + kind + "] " + args.join(" ") + "\n";
  });

  let how = "time";
  let tree = null;
  while (Date.now() < deadline) {
    await sleep(poll_ms);
    if (run.trapped) break;
    tree = await answer(ci.fsTree(), "a look at its drive");
    if (run.trapped) break;
    if (tree.nodes.some((n) => n.name.toUpperCase() === end_marker)) {
      how = "ended";
      break;
    }
  }
  if (run.trapped) {
    how = { trap: trap_stack(run.trapped, names) };
    tree = await answer(ci.fsTree(), "a look at its drive");  // still there after a trap
  }
  const written = new Map();
  if (!tree) tree = await answer(ci.fsTree(), "a look at its drive");
  for (const node of tree.nodes) {
    if (node.nodes !== null) continue;  // a folder: the package's own .jsdos
    const name = node.name.toUpperCase();
    if (name === end_marker || name === "RUN.BAT") continue;
    const bytes = Buffer.from(await answer(ci.fsReadFile(node.name), "a read of " + node.name));
    const given = inputs.get(name);
    if (!given || !given.equals(bytes)) written.set(name, bytes);
  }
  current_run = null;
  // A trapped machine may not answer any more: it is left behind.
  await Promise.race([ci.exit(), sleep(1000)]);
  return { how, written };
}

async function main() {
  const conf = fs.readFileSync(path.join(dir, "dosbox.conf"), "latin1");
  let lines = batch_lines(fs.readFileSync(path.join(dir, "RUN.BAT"), "latin1"));
  const inputs = new Map();
  for (const name of fs.readdirSync(dir)) {
    const upper = name.toUpperCase();
    if (upper === "RUN.BAT" || upper === "DOSBOX.CONF" || upper === log_name.toUpperCase())
      continue;
    const file = path.join(dir, name);
    if (fs.statSync(file).isFile()) inputs.set(upper, Buffer.from(read_own(file)));
  }
  const names = wasm_function_names();
  const deadline = Date.now() + seconds * 1000;
  const results = new Map();
  let status = 0;
  for (;;) {
    const { how, written } = await run_once(conf, inputs, lines, deadline, names);
    for (const [name, bytes] of written) results.set(name, bytes);
    if (how === "ended") break;
    if (how === "time") {
      note("the batch did not end within " + seconds + " s");
      status = 124;
      break;
    }
    // The line that was running: the one after the last that wrote its code file.
    let at = lines.length;
    while (at > 0 && !written.has(lines[at - 1].code_file)) --at;
    if (at === lines.length) at = -1;
    const where = how.trap.slice(0, 4).join(" <- ");
    const known = how.trap[0] && how.trap[0].startsWith("DOS_CloseFile") &&
                  how.trap[1] && how.trap[1].startsWith("DOS_Terminate");
    if (at < 0 || !known || ++lines[at].tries >= tries_per_line) {
      note("DOSBox-X trapped in " + where + (at < 0 ? "" : " at '" + lines[at].text + "'"));
      status = 3;
      break;
    }
    note("DOSBox-X trapped in " + where + " at '" + lines[at].text + "': started again there");
    lines = lines.slice(at);
  }
  for (const [name, bytes] of results) fs.writeFileSync(path.join(dir, name), bytes);
  fs.writeFileSync(path.join(dir, log_name), log);
  process.exit(status);
}

main().catch((e) => {
  note(String(e && e.stack));
  try {
    fs.writeFileSync(path.join(dir, log_name), log);
  } catch (ignored) {}
  process.stderr.write("run_batch: " + (e && e.message) + "\n");
  process.exit(2);
});
