// Runs the built editor in the terminals Linux users run and prints one line per terminal and
// check. X terminals run under a virtual X server and are read back from screenshots, cell by
// cell, by the colour of each cell's background; tmux, GNU screen (inside tmux), TERM=linux
// (inside tmux) and xterm.js (headless, in a pseudo-terminal) are read back as text and
// colours. A terminal that cannot be started is skipped with the reason.
//
// node check-terminals.js PROGRAM_DIR NODE_MODULES_DIR [NAME...]
'use strict';

const { spawn, spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const programDir = path.resolve(process.argv[2] || 'build/bin');
const modulesDir = path.resolve(process.argv[3] || 'build/terminals/node_modules');
const only = process.argv.slice(4);
const program = path.join(programDir, 'veldrake');
const kWaitMillis = 20000;  // how long any one condition may take to show
const kEscMillis = 1500;    // Esc must close a window within this
const kPollMillis = 100;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const has = (command) => spawnSync('sh', ['-c', `command -v ${command}`]).status === 0;

// ---- colours -------------------------------------------------------------------------------

// The colour a cell's background shows, as one of eight classes: each channel on or off. The
// VGA colours the editor draws and the ANSI palettes of the terminals fall in the same class.
const kClasses = ['black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white'];
function classOf(r, g, b) {
  return kClasses[(r > 100 ? 1 : 0) | (g > 100 ? 2 : 0) | (b > 100 ? 4 : 0)];
}

// The xterm 256-colour palette, for terminals read back by palette index.
function paletteRgb(index) {
  const basic = [[0, 0, 0], [205, 0, 0], [0, 205, 0], [205, 205, 0], [0, 0, 238], [205, 0, 205],
    [0, 205, 205], [229, 229, 229], [127, 127, 127], [255, 0, 0], [0, 255, 0], [255, 255, 0],
    [92, 92, 255], [255, 0, 255], [0, 255, 255], [255, 255, 255]];
  if (index < 16) return basic[index];
  if (index < 232) {
    const levels = [0, 95, 135, 175, 215, 255];
    const i = index - 16;
    return [levels[Math.floor(i / 36)], levels[Math.floor(i / 6) % 6], levels[i % 6]];
  }
  const grey = 8 + 10 * (index - 232);
  return [grey, grey, grey];
}

// ---- screens read back ---------------------------------------------------------------------

// A screen read as text: rows of cells {ch, bg} with bg a class or 'default'.
class TextScreen {
  constructor(rows) { this.rows = rows; }
  bg(column, row) {
    const line = this.rows[row - 1] || [];
    return (line[column - 1] || { bg: 'default' }).bg;
  }
  text(row) { return (this.rows[row - 1] || []).map((cell) => cell.ch).join(''); }
  find(text) { return this.rows.findIndex((_, i) => this.text(i + 1).includes(text)) + 1; }
  dump() { return this.rows.map((_, i) => this.text(i + 1)).join('\n'); }
}

// tmux's capture-pane -p -e -N: characters with the SGR codes that set their colours.
function parseCapture(capture) {
  const rows = [[]];
  let bg = 'default';
  const chars = Array.from(capture);
  for (let i = 0; i < chars.length; ++i) {
    const c = chars[i];
    if (c === '\n') { rows.push([]); continue; }
    if (c === '\x1b' && chars[i + 1] === '[') {
      let j = i + 2;
      while (j < chars.length && !/[A-Za-z]/.test(chars[j])) ++j;
      if (chars[j] === 'm') {
        const p = chars.slice(i + 2, j).join('').split(';').map((s) => (s === '' ? 0 : Number(s)));
        for (let k = 0; k < p.length; ++k) {
          const n = p[k];
          if (n === 0 || n === 49) bg = 'default';
          else if (n >= 40 && n <= 47) bg = classOf(...paletteRgb(n - 40));
          else if (n >= 100 && n <= 107) bg = classOf(...paletteRgb(n - 100 + 8));
          else if (n === 48 && p[k + 1] === 5) { bg = classOf(...paletteRgb(p[k + 2])); k += 2; }
          else if (n === 48 && p[k + 1] === 2) { bg = classOf(p[k + 2], p[k + 3], p[k + 4]); k += 4; }
          else if (n === 38 && p[k + 1] === 5) k += 2;
          else if (n === 38 && p[k + 1] === 2) k += 4;
        }
      }
      i = j;
      continue;
    }
    rows[rows.length - 1].push({ ch: c, bg });
  }
  return new TextScreen(rows);
}

// A screenshot of an X terminal: the cell grid is found on the editor's first screen, whose
// menu bar and status line are full-width cyan bands; each cell is the class most of its
// inner pixels show.
class PixelScreen {
  constructor(rgb, width, height, grid) {
    this.rgb = rgb;
    this.width = width;
    this.height = height;
    this.grid = grid;
  }
  pixel(x, y) {
    const at = (y * this.width + x) * 3;
    return classOf(this.rgb[at], this.rgb[at + 1], this.rgb[at + 2]);
  }
  bg(column, row) {
    if (!this.grid) return 'unknown';
    const { x0, y0, w, h } = this.grid;
    const votes = {};
    for (let i = 1; i <= 4; ++i) {
      for (let j = 1; j <= 4; ++j) {
        const x = Math.floor(x0 + (column - 1 + i / 5) * w);
        const y = Math.floor(y0 + (row - 1 + j / 5) * h);
        if (x >= this.width || y >= this.height) continue;
        const c = this.pixel(x, y);
        votes[c] = (votes[c] || 0) + 1;
      }
    }
    return Object.keys(votes).sort((a, b) => votes[b] - votes[a])[0] || 'unknown';
  }
  text() { return null; }
  find() { return 0; }
  dump() { return '(a screenshot)'; }
  // The rows of pixels where most of the width is `cls`, as bands of consecutive rows.
  bands(cls) {
    const counts = [];
    for (let y = 0; y < this.height; ++y) {
      let n = 0;
      for (let x = 0; x < this.width; ++x) if (this.pixel(x, y) === cls) ++n;
      counts.push(n);
    }
    const most = Math.max(...counts);
    const bands = [];
    if (most < 200) return bands;
    for (let y = 0; y < this.height; ++y) {
      if (counts[y] < most * 0.5) continue;
      const last = bands[bands.length - 1];
      if (last && last.to === y - 1) last.to = y;
      else bands.push({ from: y, to: y });
    }
    return bands;
  }
  // The grid of 80 x 25 cells from the menu bar (first cyan band) to the status line (last).
  findGrid() {
    const cyan = this.bands('cyan');
    if (cyan.length < 2) return null;
    const top = cyan[0], bottom = cyan[cyan.length - 1];
    let x0 = this.width, x1 = -1;
    for (let y = top.from; y <= top.to; ++y) {
      for (let x = 0; x < this.width; ++x) {
        if (this.pixel(x, y) === 'cyan') { x0 = Math.min(x0, x); x1 = Math.max(x1, x); }
      }
    }
    const w = (x1 - x0 + 1) / 80, h = (bottom.to - top.from + 1) / 25;
    const rowHeight = top.to - top.from + 1;
    if (w < 4 || w > 40 || h < 6 || h > 80 || Math.abs(rowHeight - h) > 2) return null;
    return { x0, y0: top.from, w, h };
  }
  // The class of the background below the shell's magenta lines at the top of the window:
  // the terminal's own.
  defaultBelowMarkers() {
    const magenta = this.bands('magenta');
    if (magenta.length === 0) return null;
    const y = magenta[magenta.length - 1].to + 6;
    const votes = {};
    for (let x = 10; x < 300 && x < this.width; x += 7) {
      const c = this.pixel(x, Math.min(y, this.height - 1));
      votes[c] = (votes[c] || 0) + 1;
    }
    return Object.keys(votes).sort((a, b) => votes[b] - votes[a])[0];
  }
}

// ---- the terminals -------------------------------------------------------------------------

// A program directory of the run's own: the editor with its data, and definitions enough for
// the picker's list to show how far a wheel notch moves its bar.
const kExtraDefinitions = ['a', 'b', 'c', 'd', 'e', 'f', 'g'];
function makeProgramDirectory(dir) {
  const own = path.join(dir, 'program');
  fs.mkdirSync(own);
  for (const name of ['veldrake', 'VELDRAKE.HLP', 'VELDRAKE.DOC', 'laser.def', 'dotmatrx.def']) {
    fs.copyFileSync(path.join(programDir, name), path.join(own, name));
  }
  fs.chmodSync(path.join(own, 'veldrake'), 0o755);
  for (const name of kExtraDefinitions) fs.copyFileSync(path.join(programDir, 'laser.def'), path.join(own, `${name}.def`));
  return path.join(own, 'veldrake');
}

// The script each terminal runs: three lines of the shell's own (in the 256-colour magenta, so
// that they can be told apart also where the terminal's own magenta is pale), a wait for the
// harness to have seen them, the editor, a line after it.
function writeScript(dir, env) {
  const script = path.join(dir, 'session.sh');
  const editor = makeProgramDirectory(dir);
  const exports = Object.entries(env).map(([k, v]) => `export ${k}='${v}'\n`).join('');
  fs.writeFileSync(script, `cd '${dir}'
${exports}printf '\\033[48;5;201m%-70s\\033[m\\n' 'shell line 1' 'shell line 2' 'shell line 3'
while [ ! -e go ]; do sleep 0.1; done
'${editor}'
echo "SHELL-BACK exit=$?"
exec sleep 3600
`);
  return script;
}

// Keys by one set of names, as each driver sends them.
const kTmuxKeys = { 'alt+f': 'M-f', 'alt+o': 'M-o', 'alt+x': 'M-x', F1: 'F1', Escape: 'Escape' };
const kXtermBytes = { 'alt+f': '\x1bf', 'alt+o': '\x1bo', 'alt+x': '\x1bx', F1: '\x1bOP', Escape: '\x1b' };

// A tmux server of the harness's own: the terminal itself, or the terminal around GNU screen.
class TmuxDriver {
  constructor({ command, screenInside = false }) {
    this.command = command;
    this.screenInside = screenInside;
    this.socket = `veldrake_terminals_${process.pid}_${Math.floor(Math.random() * 1e9)}`;
  }
  tmux(args, input) {
    return spawnSync('tmux', ['-f', '/dev/null', '-L', this.socket, ...args], { encoding: 'utf8', input });
  }
  async start(script) {
    const run = this.tmux(['new-session', '-d', '-x', '80', '-y', '25', '-s', 't', this.command(script, this.socket)]);
    if (run.status !== 0) return `tmux did not start: ${(run.stderr || '').trim()}`;
    return null;
  }
  async keys(name) { this.tmux(['send-keys', '-t', 't', kTmuxKeys[name]]); }
  async click(column, row) {
    const at = `${column};${row}`;
    this.tmux(['send-keys', '-t', 't', '-l', `\x1b[<0;${at}M\x1b[<0;${at}m`]);
  }
  async wheelDown(column, row) { this.tmux(['send-keys', '-t', 't', '-l', `\x1b[<65;${column};${row}M`]); }
  async resize(columns, rows) { this.tmux(['resize-window', '-t', 't', '-x', String(columns), '-y', String(rows)]); }
  async screen() { return parseCapture(this.tmux(['capture-pane', '-p', '-e', '-N', '-t', 't']).stdout); }
  // A GNU screen inside keeps its session when its window goes: it is ended by its name first.
  stop() {
    spawnSync('screen', ['-S', this.socket, '-X', 'quit'], { stdio: 'ignore' });
    this.tmux(['kill-server']);
  }
}

// xterm.js, the terminal of VS Code and of web terminals: headless, in a pseudo-terminal.
class XtermJsDriver {
  async start(script) {
    let pty, Terminal;
    try {
      pty = require(path.join(modulesDir, 'node-pty'));
      ({ Terminal } = require(path.join(modulesDir, '@xterm/headless')));
    } catch (error) {
      return `@xterm/headless or node-pty cannot be loaded: ${error.message.split('\n')[0]}`;
    }
    this.term = new Terminal({ cols: 80, rows: 25, allowProposedApi: true });
    const env = { ...cleanEnvironment(), TERM: 'xterm-256color', COLORTERM: 'truecolor' };
    this.pty = pty.spawn('/bin/sh', [script], { name: 'xterm-256color', cols: 80, rows: 25, env });
    this.pty.onData((data) => this.term.write(data));
    return null;
  }
  async keys(name) { this.pty.write(kXtermBytes[name]); }
  async click(column, row) { this.pty.write(`\x1b[<0;${column};${row}M\x1b[<0;${column};${row}m`); }
  async wheelDown(column, row) { this.pty.write(`\x1b[<65;${column};${row}M`); }
  async resize(columns, rows) {
    this.term.resize(columns, rows);
    this.pty.resize(columns, rows);
  }
  async screen() {
    await new Promise((resolve) => this.term.write('', resolve));
    const buffer = this.term.buffer.active;
    const cell = buffer.getNullCell();
    const rows = [];
    for (let r = 0; r < this.term.rows; ++r) {
      const line = buffer.getLine(buffer.viewportY + r);
      const cells = [];
      for (let c = 0; c < this.term.cols; ++c) {
        line.getCell(c, cell);
        let bg = 'default';
        if (cell.isBgRGB()) {
          const v = cell.getBgColor();
          bg = classOf(v >> 16 & 255, v >> 8 & 255, v & 255);
        } else if (cell.isBgPalette()) {
          bg = classOf(...paletteRgb(cell.getBgColor()));
        }
        cells.push({ ch: cell.getChars() || ' ', bg });
      }
      rows.push(cells);
    }
    return new TextScreen(rows);
  }
  stop() { if (this.pty) this.pty.kill('SIGKILL'); }
}

// A terminal emulator on the virtual X server, driven with xdotool, read with screenshots.
class XDriver {
  constructor(display, command) {
    this.display = display;
    this.command = command;
    this.grid = null;
  }
  env() { return { ...cleanEnvironment(), DISPLAY: this.display, LIBGL_ALWAYS_SOFTWARE: '1' }; }
  async start(script) {
    const [file, ...args] = this.command(script);
    this.errors = '';
    this.child = spawn(file, args, { env: this.env(), detached: true, stdio: ['ignore', 'ignore', 'pipe'] });
    this.child.stderr.on('data', (d) => { this.errors += d; });
    this.exited = null;
    this.child.on('exit', (code, signal) => { this.exited = signal || `exit code ${code}`; });
    this.child.on('error', (error) => { this.exited = error.message; });
    return null;
  }
  failure() {
    if (!this.exited) return null;
    const said = this.errors.trim().split('\n').filter((l) => l.trim()).slice(-1)[0] || '';
    return `it ended (${this.exited})${said ? ': ' + said.slice(0, 160) : ''}`;
  }
  xdotool(...args) { return spawnSync('xdotool', args, { env: this.env() }); }
  async keys(name) { this.xdotool('key', '--clearmodifiers', name); }
  at(column, row) {
    const { x0, y0, w, h } = this.grid;
    return [String(Math.floor(x0 + (column - 0.5) * w)), String(Math.floor(y0 + (row - 0.5) * h))];
  }
  async click(column, row) {
    this.xdotool('mousemove', ...this.at(column, row));
    this.xdotool('click', '1');
  }
  // The pointer moved there first: rxvt-unicode reports that motion with the last button.
  async wheelDown(column, row) {
    this.xdotool('mousemove', ...this.at(column, row));
    this.xdotool('click', '5');
  }
  // The window grows or shrinks by whole cells from the size it had when first focused.
  async resize(columns, rows) {
    if (!this.window || !this.size) return;
    const width = Math.round(this.size.width + (columns - 80) * this.grid.w);
    const height = Math.round(this.size.height + (rows - 25) * this.grid.h);
    this.xdotool('windowsize', this.window, String(width), String(height));
  }
  // The pointer in the window, and the keyboard's focus given to the terminal's window, as a
  // window manager would (alacritty, never focused, does not track Alt).
  focus() {
    if (!this.grid) return;
    this.xdotool('mousemove', ...this.at(79, 13));
    const windows = this.xdotool('search', '--onlyvisible', '--pid', String(this.child.pid));
    this.window = windows.stdout.toString().split('\n')[0].trim();
    if (!this.window) return;
    this.xdotool('windowfocus', '--sync', this.window);
    const geometry = this.xdotool('getwindowgeometry', '--shell', this.window).stdout.toString();
    const width = Number((geometry.match(/WIDTH=(\d+)/) || [])[1]);
    const height = Number((geometry.match(/HEIGHT=(\d+)/) || [])[1]);
    if (width > 0 && height > 0) this.size = { width, height };
  }
  // The whole virtual screen; a screenshot that fails is a black one.
  async screen() {
    const shot = spawnSync('import', ['-silent', '-window', 'root', '-depth', '8', 'rgb:-'],
      { env: this.env(), maxBuffer: 64 << 20 });
    const bytes = kXWidth * kXHeight * 3;
    const rgb = shot.status === 0 && shot.stdout.length >= bytes ? shot.stdout : Buffer.alloc(bytes);
    return new PixelScreen(rgb, kXWidth, kXHeight, this.grid);
  }
  stop() {
    if (this.child && this.child.pid && !this.exited) {
      try { process.kill(-this.child.pid, 'SIGKILL'); } catch (error) { /* gone already */ }
    }
  }
}

// The harness's environment without what says which terminal it runs in or what the editor
// should do: each terminal sets its own, as it does for its user.
function cleanEnvironment() {
  const env = { ...process.env };
  for (const name of ['COLORTERM', 'TMUX', 'TMUX_PANE', 'STY', 'NO_COLOR', 'VELDRAKE_MOUSE', 'TERM']) delete env[name];
  return env;
}

// ---- the checks ----------------------------------------------------------------------------

async function waitFor(driver, ready, millis = kWaitMillis) {
  const deadline = Date.now() + millis;
  let screen = null;
  for (;;) {
    screen = await driver.screen();
    driver.lastScreen = screen;
    if (ready(screen)) return { ok: true, screen };
    if (driver.failure && driver.failure()) return { ok: false, screen, why: driver.failure() };
    if (Date.now() > deadline) return { ok: false, screen };
    await sleep(kPollMillis);
  }
}

// Where the screenshot of a failed check is kept (TERMINALS_SHOTS), if anywhere.
const shotsDir = process.env.TERMINALS_SHOTS || '';
function keepShot(terminal, check, screen) {
  if (!shotsDir || !(screen instanceof PixelScreen)) return '';
  fs.mkdirSync(shotsDir, { recursive: true });
  const file = path.join(shotsDir, `${terminal}-${check}`.replace(/[^A-Za-z0-9.-]+/g, '_') + '.png');
  spawnSync('convert', ['-size', `${screen.width}x${screen.height}`, '-depth', '8', 'rgb:-', file], { input: screen.rgb });
  return ` (screenshot ${file})`;
}

function report(terminal, check, result, note = '') {
  const word = { pass: 'PASS', fail: 'FAIL', skip: 'SKIP' }[result];
  console.log(`${word.padEnd(5)} ${terminal.padEnd(34)} ${check}${note ? ' - ' + note : ''}`);
  return { terminal, check, result, note };
}

// One terminal setup through every check. `setup.mouse` false: the editor is not to track the
// mouse there; `setup.altScreen` false: the terminal type has no alternate screen for it.
async function runChecks(setup, driver, results) {
  const name = setup.name;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vdterm-'));
  const script = writeScript(dir, setup.env || {});
  const done = (check, result, note) => results.push(report(name, check, result,
    result === 'fail' ? note + keepShot(name, check, driver.lastScreen) : note));
  try {
    const refused = await driver.start(script);
    if (refused) {
      done('all checks', 'skip', refused);
      return;
    }
    const pixels = driver instanceof XDriver;
    // The shell's lines, before the editor starts; on a screenshot, the terminal's own colour.
    const markers = await waitFor(driver, (s) => pixels ? s.defaultBelowMarkers() !== null : s.bg(40, 2) === 'magenta');
    if (!markers.ok) {
      done('all checks', 'skip', markers.why || 'the terminal never showed the shell\'s lines');
      return;
    }
    const ownColour = pixels ? markers.screen.defaultBelowMarkers() : 'default';
    fs.writeFileSync(path.join(dir, 'go'), '');

    const first = await waitFor(driver, (s) => {
      if (pixels) {
        // Found afresh on every screenshot until the first screen is whole.
        driver.grid = s.findGrid();
        s.grid = driver.grid;
      }
      return s.bg(40, 1) === 'cyan' && s.bg(5, 12) === 'blue' && s.bg(40, 25) === 'cyan' &&
        (pixels || s.text(1).includes('File Menu'));
    });
    done('first screen shows', first.ok ? 'pass' : 'fail', first.ok ? '' : seen(first));
    if (!first.ok) return;
    if (pixels) driver.focus();

    // Each step: what to do, what must show, and the key that closes what it opened.
    const step = async (check, act, ready, closed) => {
      await act();
      const shown = await waitFor(driver, ready);
      done(check, shown.ok ? 'pass' : 'fail', shown.ok ? '' : seen(shown));
      if (closed) {
        await driver.keys('Escape');
        await waitFor(driver, closed);
      }
      return shown.ok;
    };
    await step('Alt+F opens the File menu', () => driver.keys('alt+f'),
      (s) => s.bg(10, 4) === 'cyan' && (pixels || s.text(3).includes('New Definition File')),
      (s) => s.bg(10, 4) === 'blue');
    await step('F1 shows help', () => driver.keys('F1'),
      (s) => s.bg(10, 12) === 'cyan' && s.bg(70, 12) === 'cyan' && (pixels || s.find('Contents') > 0),
      (s) => s.bg(10, 12) === 'blue');
    if (setup.mouse === false) {
      done('a click opens the Help menu', 'skip', setup.noMouse);
    } else {
      await step('a click opens the Help menu', () => driver.click(14, 1),
        (s) => s.bg(20, 5) === 'cyan' && (pixels || s.find('Help Contents') > 0),
        (s) => s.bg(20, 5) === 'blue');
    }
    const picker = await step('Alt+O shows the file picker', () => driver.keys('alt+o'),
      (s) => s.bg(40, 12) === 'cyan' && s.bg(6, 10) === 'cyan' && (pixels || s.find('ENTER to select, ESC aborts') > 0));
    // The bar starts on "..", the first line of the list (row 4); a notch moves it as many lines
    // as the terminal reports for one (alacritty reports three).
    const lines = setup.wheelLines || 1;
    const wheel = `a wheel notch moves the bar ${lines === 1 ? 'one line' : lines + ' lines'}`;
    if (setup.mouse === false) {
      done(wheel, 'skip', setup.noMouse);
    } else if (picker) {
      await step(wheel, () => driver.wheelDown(8, 12),
        (s) => s.bg(8, 4 + lines) === 'green' && s.bg(8, 4) === 'cyan' && s.bg(8, 5 + lines) === 'cyan');
    } else {
      done(wheel, 'fail', 'the picker never opened');
    }
    if (picker) {
      const started = Date.now();
      await driver.keys('Escape');
      const closed = await waitFor(driver, (s) => s.bg(40, 12) === 'blue' && s.bg(6, 10) === 'blue', 8000);
      const took = Date.now() - started;
      done('Esc closes it at once', closed.ok && took <= kEscMillis ? 'pass' : 'fail',
        closed.ok ? `${took} ms` : `still open after ${took} ms`);
    } else {
      done('Esc closes it at once', 'fail', 'the picker never opened');
      await driver.keys('Escape');
    }

    // Grown to 100 x 30: the editor keeps its 80 x 25, and the new columns and rows show the
    // terminal's own colours; back to 80 x 25, it shows whole again.
    await driver.resize(100, 30);
    const grown = await waitFor(driver, (s) => s.bg(40, 1) === 'cyan' && s.bg(40, 25) === 'cyan' &&
      s.bg(5, 12) === 'blue' && s.bg(90, 10) === ownColour && s.bg(90, 1) === ownColour &&
      s.bg(40, 28) === ownColour && s.bg(95, 29) === ownColour && s.bg(5, 26) === ownColour);
    done('grown, the new rows and columns are the terminal\'s own', grown.ok ? 'pass' : 'fail',
      grown.ok ? '' : seen(grown, [[90, 1], [90, 10], [40, 26], [40, 28], [95, 29]]));
    await driver.resize(80, 25);
    await waitFor(driver, (s) => s.bg(40, 1) === 'cyan' && s.bg(40, 25) === 'cyan' && s.bg(5, 12) === 'blue');

    await driver.keys('alt+x');
    let quit;
    if (setup.altScreen === false) {
      // No alternate screen: the box stays on the cleared screen, the prompt below it.
      quit = await waitFor(driver, (s) => s.bg(30, 10) === 'cyan' && s.bg(10, 24) === ownColour &&
        s.bg(60, 24) === ownColour && (pixels || s.text(24).includes('SHELL-BACK exit=0')));
      done('quit: box on the cleared screen, prompt below (no alternate screen)', quit.ok ? 'pass' : 'fail',
        quit.ok ? '' : seen(quit));
    } else {
      // The shell's lines, its cursor line, the box (19 rows and its shadow's), the shell's
      // next line, all in the terminal's own colours but the lines and the box. Where the
      // lines stand depends on how the terminal kept its screen through the change of size
      // (some move lines into the scroll-back, and put the cursor back where it was) and on
      // the scroll the last newline makes: the box is found below the last of them.
      quit = await waitFor(driver, (s) => {
        let last = 0;
        for (let r = 1; r <= 3; ++r) if (s.bg(40, r) === 'magenta') last = r;
        let box = last + 1;
        while (box <= 6 && s.bg(60, box) === ownColour && s.bg(40, box) === ownColour) ++box;
        if (last === 0 || box === last + 1) return false;
        // Column 60 is inside the box, right of its text.
        for (let r = box; r < box + 19; ++r) {
          if (s.bg(60, r) !== 'cyan' || s.bg(10, r) !== ownColour || s.bg(70, r) !== ownColour) return false;
        }
        return s.bg(60, box + 19) !== 'cyan' && s.bg(5, box + 20) === ownColour &&
          s.bg(60, box + 20) === ownColour &&
          (pixels || (s.text(box).includes('Program Information') &&
            s.text(box + 20).includes('SHELL-BACK exit=0')));
      });
      done('quit: shell\'s lines back, box below them, prompt below', quit.ok ? 'pass' : 'fail',
        quit.ok ? '' : seen(quit));
    }
  } finally {
    driver.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// What a failed wait saw, briefly.
function seen(wait, cells = []) {
  if (wait.why) return wait.why;
  const s = wait.screen;
  if (!s) return 'nothing';
  const at = ([c, r]) => `${c},${r}=${s.bg(c, r)}`;
  if (s instanceof PixelScreen) {
    if (!s.grid) return 'no screen of the editor found in the screenshot';
    return 'saw ' + [[40, 1], [40, 2], [5, 12], [10, 4], [20, 5], [10, 12], [40, 12], [30, 10],
      [10, 10], [8, 4], [8, 5], [5, 25], ...cells].map(at).join(' ');
  }
  if (cells.length > 0) return 'saw ' + cells.map(at).join(' ');
  const rows = [1, 2, 3, 5, 12, 24, 25].map((r) => `${r}:${s.text(r).trim().slice(0, 40)}`);
  return 'saw ' + rows.join(' | ');
}

// ---- the setups ----------------------------------------------------------------------------

const kXWidth = 1280, kXHeight = 1024;

function startXServer() {
  for (let n = 90; n < 120; ++n) {
    if (fs.existsSync(`/tmp/.X11-unix/X${n}`) || fs.existsSync(`/tmp/.X${n}-lock`)) continue;
    const server = spawn('Xvfb', [`:${n}`, '-screen', '0', `${kXWidth}x${kXHeight}x24`, '-nolisten', 'tcp'], { stdio: 'ignore' });
    return { server, display: `:${n}`, socket: `/tmp/.X11-unix/X${n}` };
  }
  return null;
}

const kScreenMouse = 'mouse tracking is off inside GNU screen, so that Esc acts at once (VELDRAKE_MOUSE=1 turns it on)';

async function main() {
  if (!fs.existsSync(program)) {
    console.error(`no program at ${program}: build it first (make programs)`);
    process.exit(2);
  }
  const font = 'Liberation Mono';
  const x = [
    { name: 'xterm (TERM=xterm)', command: 'xterm', args: (s) => ['-geometry', '80x25+0+0', '-fa', font, '-fs', '10', '-e', 'sh', s] },
    { name: 'rxvt-unicode (rxvt-unicode-256color)', command: 'urxvt', args: (s) => ['-geometry', '80x25+0+0', '-fn', `xft:${font}:size=10`, '-e', 'sh', s] },
    { name: 'st (st-256color)', command: 'stterm', args: (s) => ['-g', '80x25+0+0', '-f', `${font}:size=10`, '-e', 'sh', s] },
    { name: 'kitty (xterm-kitty)', command: 'kitty', args: (s) => ['-o', 'initial_window_width=80c', '-o', 'initial_window_height=25c', '-o', `font_family=${font}`, '-o', 'font_size=10', '-o', 'remember_window_size=no', 'sh', s] },
    { name: 'alacritty (alacritty)', command: 'alacritty', args: (s) => ['-o', 'window.dimensions.columns=80', '-o', 'window.dimensions.lines=25', '-o', `font.normal.family=${font}`, '-o', 'font.size=10', '-e', 'sh', s] },
    { name: 'sakura, VTE (xterm-256color)', command: 'sakura', args: (s) => ['-c', '80', '-r', '25', '-f', `${font} 10`, '-e', `sh ${s}`] },
  ];
  const text = [
    { name: 'tmux', driver: () => new TmuxDriver({ command: (s) => `sh ${s}` }) },
    { name: 'GNU screen in tmux', mouse: false, altScreen: false, noMouse: kScreenMouse,
      driver: () => new TmuxDriver({ command: (s, name) => `env -u TMUX -u TMUX_PANE -u COLORTERM screen -S ${name} sh ${s}` }) },
    { name: 'GNU screen, COLORTERM=truecolor', mouse: false, altScreen: false, noMouse: kScreenMouse,
      driver: () => new TmuxDriver({ command: (s, name) => `env -u TMUX -u TMUX_PANE COLORTERM=truecolor screen -S ${name} sh ${s}` }) },
    { name: 'TERM=linux (in tmux)', altScreen: false, env: { TERM: 'linux' }, mouse: false,
      noMouse: 'the Linux console gives programs no mouse reports of this kind',
      driver: () => new TmuxDriver({ command: (s) => `sh ${s}` }) },
    { name: 'xterm.js headless (xterm-256color)', driver: () => new XtermJsDriver() },
  ];
  const wanted = (name) => only.length === 0 || only.some((o) => name.toLowerCase().includes(o.toLowerCase()));
  const results = [];

  const xSetups = x.filter((t) => wanted(t.name));
  if (xSetups.length > 0) {
    let xserver = null;
    if (!has('Xvfb') || !has('xdotool') || !has('import')) {
      for (const t of xSetups) results.push(report(t.name, 'all checks', 'skip', 'Xvfb, xdotool or ImageMagick is missing'));
    } else {
      xserver = startXServer();
      const up = xserver && await (async () => {
        const deadline = Date.now() + kWaitMillis;
        while (Date.now() < deadline) { if (fs.existsSync(xserver.socket)) return true; await sleep(kPollMillis); }
        return false;
      })();
      for (const t of xSetups) {
        if (!up) results.push(report(t.name, 'all checks', 'skip', 'the virtual X server did not start'));
        else if (!has(t.command)) results.push(report(t.name, 'all checks', 'skip', `${t.command} is not installed`));
        else await runChecks(t, new XDriver(xserver.display, (s) => [t.command, ...t.args(s)]), results);
      }
      if (xserver) xserver.server.kill('SIGTERM');
    }
  }
  for (const t of text.filter((t) => wanted(t.name))) {
    if (t.name.includes('screen') && !has('screen')) results.push(report(t.name, 'all checks', 'skip', 'screen is not installed'));
    else if (!has('tmux') && t.name !== 'xterm.js headless (xterm-256color)') results.push(report(t.name, 'all checks', 'skip', 'tmux is not installed'));
    else await runChecks(t, t.driver(), results);
  }

  const count = (r) => results.filter((x) => x.result === r).length;
  console.log(`\n${count('pass')} passed, ${count('fail')} failed, ${count('skip')} skipped`);
  process.exit(count('fail') > 0 ? 1 : 0);
}

main().catch((error) => {
  console.error(error);
  process.exit(2);
});
