// The AI tools on their engines (issue 105) end to end: the official MCP client starts kadrelino-mcp, which
// talks to a running kadrelino (offscreen, its own home) over the AI connection socket. The fixture's clip
// sounds a click every half second (beat120) and its media item carries a stored transcript.
// Run by ctest as `node --test`; KD_MCP_PROGRAM, KD_EDITOR and KD_FIXTURE_PROJECT name the programs.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const { Client } = await import('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = await import('@modelcontextprotocol/sdk/client/stdio.js');

const bridgeProgram = process.env.KD_MCP_PROGRAM;
const editorProgram = process.env.KD_EDITOR;
const fixtureProgram = process.env.KD_FIXTURE_PROJECT;
for (const program of [bridgeProgram, editorProgram, fixtureProgram]) {
  if (!program || !fs.existsSync(program)) throw new Error(`a program is missing: ${program}`);
}

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'kd-mcp-ai-tools-'));
after(() => fs.rmSync(root, { recursive: true, force: true }));
const home = path.join(root, 'home');
const config = path.join(root, 'config');
const runtime = path.join(root, 'runtime');
const privateFolder = path.join(root, 'private');
for (const folder of [home, config, runtime, privateFolder]) fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
const pipe = path.join(privateFolder, 'ai.sock');
const project = path.join(root, 'project');
const beats = path.join(root, 'beat120.wav');
const clip = path.join(root, 'clip.mp4');

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

async function waitFor(predicate, ms, what) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (predicate()) return;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}`);
}

const baseEnvironment = {
  PATH: process.env.PATH,
  HOME: home,
  XDG_CONFIG_HOME: config,
  XDG_DATA_HOME: path.join(root, 'data'),
  XDG_CACHE_HOME: path.join(root, 'cache'),
  XDG_RUNTIME_DIR: runtime,
  KADRELINO_AI_PIPE: pipe,
};

// "Hello there, this is a test." then a pause, then "Um we cut it here." (source milliseconds).
const storedWords = [
  ['Hello', 500, 800], ['there,', 850, 1200], ['this', 1300, 1500], ['is', 1550, 1700], ['a', 1750, 1800],
  ['test.', 1850, 2300], ['Um', 3500, 3800], ['we', 3900, 4100], ['cut', 4150, 4400], ['it', 4450, 4600],
  ['here.', 4650, 5100],
];

let editor;
let client;

before(async () => {
  execFileSync('ffmpeg', ['-y', '-loglevel', 'error', '-f', 'lavfi', '-i',
    "aevalsrc='if(lt(mod(t,0.5),0.03),0.8*sin(2*PI*1000*t),0)':s=44100:d=10", beats]);
  execFileSync('ffmpeg', ['-y', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc2=size=640x360:rate=30:duration=10',
    '-i', beats, '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', clip]);
  execFileSync(fixtureProgram, [project, clip]);
  const file = path.join(project, 'project.json');
  const stored = JSON.parse(fs.readFileSync(file, 'utf8'));
  stored.media[0].transcript = { language: 'en', words: storedWords };
  fs.writeFileSync(file, JSON.stringify(stored));
  fs.mkdirSync(path.join(config, 'Kadrelino'), { recursive: true });
  fs.writeFileSync(path.join(config, 'Kadrelino', 'Kadrelino.conf'), '[ai]\nconnection=true\n');

  editor = spawn(editorProgram, ['--no-splash', project], {
    env: { ...baseEnvironment, KADRELINO_AI: '1', QT_QPA_PLATFORM: 'offscreen' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  editor.stderr.on('data', (chunk) => (log += chunk));
  await waitFor(() => fs.existsSync(pipe), 60000, `the editor's socket (log: ${log})`);

  const transport = new StdioClientTransport({ command: bridgeProgram, args: [], env: baseEnvironment, stderr: 'pipe' });
  client = new Client({ name: 'kadrelino-test', version: '1.0.0' });
  await client.connect(transport);
});

after(async () => {
  await client?.close();
  if (editor && editor.exitCode === null) editor.kill('SIGKILL');
});

async function call(name, args = {}) {
  const result = await client.callTool({ name, arguments: args }, undefined, { timeout: 120000 });
  const text = result.content.find((c) => c.type === 'text')?.text ?? '';
  return { isError: Boolean(result.isError), text };
}

async function ok(name, args = {}) {
  const answer = await call(name, args);
  assert.equal(answer.isError, false, `${name}: ${answer.text}`);
  return JSON.parse(answer.text);
}

async function frameAt(seconds) {
  const result = await client.callTool({ name: 'get_frame', arguments: { seconds, width: 320 } });
  assert.equal(Boolean(result.isError), false, JSON.stringify(result.content));
  return result.content.find((c) => c.type === 'image').data;
}

describe('the AI tools on their engines, through kadrelino-mcp and the editor', () => {
  test('the new tools are listed by the bridge', async () => {
    const names = (await client.listTools()).tools.map((tool) => tool.name);
    for (const name of ['get_transcript', 'add_captions', 'shorten_pauses', 'remove_filler_words', 'transcribe',
      'detect_beats', 'cut_to_beats', 'pulse_on_beats', 'find_in_clip', 'find_highlights', 'reframe', 'remove_background']) {
      assert.ok(names.includes(name), `${name} is not listed`);
    }
  });

  test('get_transcript reads the stored transcript and add_captions places it, one step undo takes back', async () => {
    assert.equal(JSON.parse((await call('get_project')).text).has_transcript, true);
    const sentences = (await ok('get_transcript')).sentences;
    assert.deepEqual(sentences.map((s) => s.says), ['Hello there, this is a test.', 'Um we cut it here.']);
    assert.equal(sentences[0].from, 0.5);
    const words = (await ok('get_transcript', { words: true })).words;
    assert.equal(words.length, storedWords.length);
    assert.deepEqual(words[2], { from: 1.3, to: 1.5, word: 'this' });

    const golden = (await call('get_project')).text;
    const captions = await ok('add_captions');
    assert.match(captions.done, /^Added \d+ captions on the subtitle track "/);
    assert.ok(captions.first_at >= 0.4 && captions.first_at <= 0.6, JSON.stringify(captions));
    assert.ok(captions.last_until >= 5 && captions.last_until <= 5.5, JSON.stringify(captions));
    assert.deepEqual(await ok('undo_last_change'), { done: 'Took back: AI: Auto Captions.' });
    assert.equal((await call('get_project')).text, golden);
  });

  test('shorten_pauses, the request of the AI chat in the acceptance run, cuts the pause and is taken back', async () => {
    const golden = (await call('get_project')).text;
    const shortened = await ok('shorten_pauses', { longer_than_seconds: 1.0, keep_seconds: 0.3 });
    assert.equal(shortened.done, 'Shortened 1 pause(s) to 0.3 s.');
    // The pause of 1.2 s between "test." and "Um" keeps 0.3 s.
    assert.ok(Math.abs(shortened.timeline_length_before - shortened.timeline_length_now - 0.9) < 0.05,
      JSON.stringify(shortened));
    assert.deepEqual(await ok('undo_last_change'), { done: 'Took back: AI: Shorten Pauses.' });
    assert.equal((await call('get_project')).text, golden);
  });

  test('detect_beats, then pulse_on_beats, then undo_last_change', async () => {
    const refused = await call('pulse_on_beats', { clip: 'nope' });
    assert.equal(refused.isError, true);
    const detected = await ok('detect_beats', { file: 'clip.mp4' });
    assert.equal(detected.done, 'Beats detected: cut_to_beats and pulse_on_beats can follow them now.');
    assert.equal(detected.files.length, 1);
    assert.equal(detected.files[0].file, 'clip.mp4');
    assert.ok(Math.abs(detected.files[0].bpm - 120) <= 1, JSON.stringify(detected));
    assert.ok(Math.abs(detected.files[0].beats - 20) <= 2, JSON.stringify(detected));

    const v1 = JSON.parse((await call('list_clips', { track: 'V1' })).text).clips;
    // The picture on a beat (1 s) grows with the pulse and is as before once undone.
    const before = await frameAt(1);
    const pulsed = await ok('pulse_on_beats', { clip: v1[0].id });
    assert.equal(pulsed.done, 'The picture now pulses on the beat.');
    assert.notEqual(await frameAt(1), before);

    assert.deepEqual(await ok('undo_last_change'), { done: 'Took back: AI: Zoom Pulse on Beats.' });
    assert.equal(await frameAt(1), before);
    assert.deepEqual(await ok('undo_last_change'), { done: 'Took back: AI: Detect Beats.' });
    const again = await call('pulse_on_beats', { clip: v1[0].id });
    assert.equal(again.isError, true);
    assert.match(again.text, /call detect_beats first/);
  });
});
