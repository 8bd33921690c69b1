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
const importable = path.join(root, 'more footage.mp4');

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
  execFileSync('ffmpeg', ['-y', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=30:duration=2',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', importable]);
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

  test('a split shows on the timeline at once as one "AI: ..." step that undo takes back', async () => {
    const before = JSON.parse((await call('list_clips', { track: 'V1' })).text).clips;
    assert.equal(before.length, 1);
    const split = await call('split_clip', { seconds: 2, clip: before[0].id });
    assert.equal(split.isError, false, split.text);
    assert.equal(JSON.parse(split.text).done, 'Split 2 clip(s) at 2 s.');
    const after = JSON.parse((await call('list_clips', { track: 'V1' })).text).clips;
    assert.deepEqual(after.map((c) => [c.start, c.end]), [[0, 2], [2, 10]]);
    const picture = await client.callTool({ name: 'get_frame', arguments: { seconds: 3 } });
    assert.equal(Boolean(picture.isError), false, JSON.stringify(picture.content));
    // The step's name is the History entry; it is the only step.
    const undone = await call('undo_last_change');
    assert.deepEqual(undone, { isError: false, text: '{"done":"Took back: AI: Split at 00:00:02:00."}' });
    assert.equal(JSON.parse((await call('list_clips', { track: 'V1' })).text).clips.length, 1);
    assert.deepEqual(await call('undo_last_change'), { isError: true, text: 'There is nothing to undo.' });
  });

  test('the edit tools change the open project and undo takes each back', async () => {
    const golden = (await call('get_project')).text;
    const v1 = async () => JSON.parse((await call('list_clips', { track: 'V1' })).text).clips;
    const ok = async (name, args) => {
      const answer = await call(name, args);
      assert.equal(answer.isError, false, `${name}: ${answer.text}`);
      return JSON.parse(answer.text);
    };
    const first = (await v1())[0].id;
    await ok('trim_clip', { clip: first, new_end: 8 });
    assert.equal(JSON.parse((await call('get_clip', { clip: first })).text).end, 8);
    await ok('split_clip', { seconds: 4 });
    assert.deepEqual((await v1()).map((c) => c.end), [4, 8]);
    const crossfade = await ok('add_transition', { at_seconds: 4.2, transition: 'crossfade' });
    assert.equal(crossfade.cut, 4);
    await ok('set_speed', { clip: first, speed: 2 });
    assert.deepEqual((await v1()).map((c) => [c.start, c.end]), [[0, 2], [2, 6]]);
    const kept = await ok('keep_only', { parts: [{ from_seconds: 0, to_seconds: 1 }, { from_seconds: 3, to_seconds: 4 }] });
    assert.equal(kept.timeline_length_now, 2);
    assert.deepEqual((await v1()).map((c) => [c.start, c.end]), [[0, 1], [1, 2]]);
    const effects = JSON.parse((await call('list_effects')).text).effects;
    assert.ok(effects.length > 0);
    await ok('add_effect', { clip: first, effect: effects[0].name });
    assert.equal(JSON.parse((await call('get_clip', { clip: first })).text).effects.length, 1);

    const refused = await call('set_speed', { clip: first, speed: 16.5 });
    assert.deepEqual(refused, { isError: true, text: 'speed goes from 0.1 (slow motion) over 1 (as filmed) to 16 (fast).' });

    for (let i = 0; i < 6; i += 1) {
      const undone = await call('undo_last_change');
      assert.equal(undone.isError, false, undone.text);
      assert.match(JSON.parse(undone.text).done, /^Took back: AI: /);
    }
    assert.equal((await call('get_project')).text, golden);
  });

  test('get_frame answers a 640 x 360 JPEG by default', async () => {
    const result = await client.callTool({ name: 'get_frame', arguments: { seconds: 1 } });
    const image = result.content.find((c) => c.type === 'image');
    const jpeg = Buffer.from(image.data, 'base64');
    assert.equal(jpeg.readUInt16BE(0), 0xffd8);
    let at = 2;
    let size = null;
    while (at + 9 < jpeg.length) {
      const marker = jpeg.readUInt16BE(at);
      if (marker >= 0xffc0 && marker <= 0xffc2) {
        size = [jpeg.readUInt16BE(at + 7), jpeg.readUInt16BE(at + 5)];
        break;
      }
      at += 2 + jpeg.readUInt16BE(at + 2);
    }
    assert.deepEqual(size, [640, 360]);
  });

  test('the host tools import a file, export in the background and save', async () => {
    const imported = await call('import_file', { path: importable });
    assert.equal(imported.text, '{"done":"The file is in the library now. add_media puts it on the timeline.","name":"more footage.mp4"}');
    assert.equal((await call('import_file', { path: importable })).text,
      '{"done":"That file is already in the library.","name":"more footage.mp4"}');
    assert.equal((await call('import_file', { path: 'rel/x.mp4' })).text,
      'There is no file at "rel/x.mp4". Give the full path, as the user named it.');

    const started = await call('export_video', { made_for: 'YOUTUBE', file_name: 'clips/AI Film.MP4' });
    assert.equal(started.isError, false, started.text);
    const job = JSON.parse(started.text);
    assert.match(job.file, /\/AI Film\.mp4$/);
    assert.equal(job.picture, '1920x1080');
    // Made while the first still waits or runs: it must not get the same file.
    const second = JSON.parse((await call('export_video', { made_for: 'youtube', file_name: 'AI Film' })).text);
    assert.match(second.file, /\/AI Film 2\.mp4$/);
    const finished = async (id) => {
      let status;
      const end = Date.now() + 120000;
      do {
        await sleep(300);
        status = JSON.parse((await call('export_status', { export: id })).text);
      } while (!['Done', 'Failed', 'Cancelled'].includes(status.state) && Date.now() < end);
      return status;
    };
    const status = await finished(job.export);
    assert.equal(status.state, 'Done', JSON.stringify(status));
    assert.equal(status.file, job.file);
    assert.equal((await finished(second.export)).state, 'Done');
    const probe = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-count_packets',
      '-show_entries', 'stream=codec_name,width,height,nb_read_packets', '-of', 'json', status.file]).toString());
    const stream = probe.streams[0];
    assert.deepEqual([stream.codec_name, stream.width, stream.height, Number(stream.nb_read_packets)], ['h264', 1920, 1080, 300]);
    assert.ok(fs.existsSync(second.file));

    assert.match((await call('save_project')).text, /^\{"done":"Saved\.","folder":/);
    assert.ok(JSON.parse(fs.readFileSync(path.join(project, 'project.json'), 'utf8')));
  });

  test('a TERM signal after an edit ends the editor within 5 s and keeps the edit for the next start', async () => {
    const split = await call('split_clip', { seconds: 1 });
    assert.equal(split.isError, false, split.text);
    const exited = new Promise((resolve) => editor.once('exit', (code, signal) => resolve({ code, signal })));
    const sentAt = Date.now();
    editor.kill('SIGTERM');
    const ended = await Promise.race([exited, sleep(5000).then(() => null)]);
    assert.notEqual(ended, null, 'the editor was still running 5 s after SIGTERM');
    assert.deepEqual(ended, { code: 0, signal: null });
    assert.ok(Date.now() - sentAt < 5000);
    const autosaves = fs.readdirSync(path.join(project, 'autosave')).filter((name) => /^autosave-.*\.json$/.test(name));
    assert.ok(autosaves.length > 0, 'no autosave was written');
    const saved = fs.statSync(path.join(project, 'project.json')).mtimeMs;
    assert.ok(autosaves.some((name) => fs.statSync(path.join(project, 'autosave', name)).mtimeMs > saved));
  });

  test('after the editor is gone the bridge says it does not answer', async () => {
    if (editor.exitCode === null && editor.signalCode === null) {
      editor.kill('SIGKILL');
      await new Promise((resolve) => editor.once('exit', resolve));
    }
    const answer = await call('get_project');
    assert.equal(answer.isError, true);
    assert.match(answer.text, /^Kadrelino (does not answer\.|did not answer: it was closed)/);
  });
});
