// kadrelino-mcp against the real editor: the official MCP client starts the bridge, which talks to a
// running kadrelino (offscreen, its own home) over the private AI connection socket. Run by ctest as
// `node --test`; KD_MCP_PROGRAM, KD_EDITOR and KD_FIXTURE_PROJECT name the programs.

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

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'kd-mcp-editor-'));
after(() => fs.rmSync(root, { recursive: true, force: true }));
const home = path.join(root, 'home');
const config = path.join(root, 'config');
const runtime = path.join(root, 'runtime');
const privateFolder = path.join(root, 'private');
for (const folder of [home, config, runtime, privateFolder]) fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
const pipe = path.join(privateFolder, 'ai.sock');
const project = path.join(root, 'project');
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

let editor;
let client;

before(async () => {
  execFileSync('ffmpeg', ['-y', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc2=size=1920x1080:rate=30:duration=10',
    '-f', 'lavfi', '-i', 'sine=frequency=440:duration=10', '-c:v', 'libx264', '-preset', 'ultrafast',
    '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', clip]);
  execFileSync(fixtureProgram, [project, clip]);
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
  const result = await client.callTool({ name, arguments: args });
  const text = result.content.find((c) => c.type === 'text')?.text ?? '';
  return { isError: Boolean(result.isError), text };
}

describe('kadrelino-mcp on the project open in the editor', () => {
  test('the server names itself with the program version', () => {
    assert.deepEqual(client.getServerVersion(), { name: 'kadrelino', title: 'Kadrelino', version: '1.4.6' });
  });

  test('the read tools describe the open project', async () => {
    const projectAnswer = await call('get_project');
    assert.equal(projectAnswer.isError, false, projectAnswer.text);
    assert.equal(
      projectAnswer.text,
      '{"files_in_library":1,"frames_per_second":30,"has_transcript":false,"length":10,' +
        '"length_timecode":"00:00:10:00","name":"project","picture":"1920x1080",' +
        '"tracks":[{"clips":1,"kind":"video","name":"V1"},{"clips":1,"kind":"audio","name":"A1"}]}',
    );

    const clips = await call('list_clips', { track: 'a1' });
    assert.equal(clips.isError, false, clips.text);
    const listed = JSON.parse(clips.text).clips;
    assert.equal(listed.length, 1);
    assert.equal(listed[0].linked, true);
    assert.equal(listed[0].file, 'clip.mp4');
    assert.equal(listed[0].file_from, 0);
    assert.equal(listed[0].start_timecode, '00:00:00:00');

    const media = await call('list_media');
    assert.equal(media.text,
      '{"files":[{"frames_per_second":30,"has_sound":true,"kind":"video","length":10,"name":"clip.mp4",' +
        '"picture":"1920x1080","used_on_timeline":2}]}');

    const detail = await call('get_clip', { clip: listed[0].id });
    assert.equal(detail.isError, false, detail.text);
    assert.match(detail.text, /"volume_percent":100/);
  });

  test('get_frame renders the timeline picture on the editor\'s side', async () => {
    const result = await client.callTool({ name: 'get_frame', arguments: { seconds: 2, width: 320 } });
    assert.equal(Boolean(result.isError), false, JSON.stringify(result.content));
    const text = result.content.find((c) => c.type === 'text').text;
    assert.equal(text, 'The timeline at 2 s (00:00:02:00), 320x180.');
    const image = result.content.find((c) => c.type === 'image');
    assert.equal(image.mimeType, 'image/jpeg');
    assert.ok(Buffer.from(image.data, 'base64').length > 1000);
  });

  test('after the editor is gone the bridge says it does not answer', async () => {
    editor.kill('SIGKILL');
    await new Promise((resolve) => editor.once('exit', resolve));
    const answer = await call('get_project');
    assert.equal(answer.isError, true);
    assert.match(answer.text, /^Kadrelino (does not answer\.|did not answer: it was closed)/);
  });
});
