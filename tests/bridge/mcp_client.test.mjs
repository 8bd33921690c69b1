// kadrelino-mcp driven by a real MCP client: the official TypeScript SDK's stdio client starts the
// program, initialises it, lists the tools and calls them, with a small stand-in editor listening
// on a private socket. Run by ctest as `node --test`; KD_MCP_PROGRAM names the program.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

let Client;
let StdioClientTransport;
let McpError;
try {
  ({ Client } = await import('@modelcontextprotocol/sdk/client/index.js'));
  ({ StdioClientTransport } = await import('@modelcontextprotocol/sdk/client/stdio.js'));
  ({ McpError } = await import('@modelcontextprotocol/sdk/types.js'));
} catch (error) {
  throw new Error(`The MCP client package is missing: run scripts/setup.sh (${error.message})`);
}

const program = process.env.KD_MCP_PROGRAM;
if (!program || !fs.existsSync(program)) throw new Error(`KD_MCP_PROGRAM does not name the program: ${program}`);

const notRunning =
  'Kadrelino does not answer. It must be running with the AI connection switched on: in Kadrelino, ' +
  'File > Settings > AI connection. Ask the user to do that, then try again.';

const toolNames = [
  'get_project', 'list_clips', 'list_media', 'list_effects', 'get_transcript', 'get_frame', 'get_frames',
  'look_through', 'find_in_clip', 'find_highlights', 'list_transitions', 'list_sounds', 'list_export_targets',
  'export_status', 'get_clip', 'cut_out', 'split_clip', 'trim_clip', 'move_clip', 'delete_clip', 'add_effect',
  'set_effect', 'remove_effect', 'keep_only', 'add_transition', 'remove_transition', 'set_speed', 'freeze_frame',
  'set_volume', 'add_media', 'set_picture', 'animate_clip', 'add_sound', 'import_file', 'save_project',
  'export_video', 'add_title', 'list_title_styles', 'reframe', 'remove_background', 'shorten_pauses',
  'remove_filler_words', 'transcribe', 'add_captions', 'list_stickers', 'add_sticker', 'set_keyframes',
  'detect_beats', 'cut_to_beats', 'pulse_on_beats', 'fill_placeholder', 'undo_last_change',
];

// A 2x2 JPEG, as the editor sends pictures.
const jpeg =
  '/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAUDBAQEAwUEBAQFBQUGBwwIBwcHBw8LCwkMEQ8SEhEPERETFhwXExQaFRERGCEYGh0dHx8fExciJC' +
  'IeJBweHx7/2wBDAQUFBQcGBw4ICA4eFBEUHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh7/wAARCAAC' +
  'AAIDASIAAhEBAxEB/8QAFQABAQAAAAAAAAAAAAAAAAAAAAb/xAAUEAEAAAAAAAAAAAAAAAAAAAAA/8QAFQEBAQAAAAAAAAAAAAAAAAAABgf/xA' +
  'AUEQEAAAAAAAAAAAAAAAAAAAAA/9oADAMBAAIRAxEAPwCPAWAJf//Z';

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kd-mcp-'));
after(() => fs.rmSync(folder, { recursive: true, force: true }));

// The SDK hands the child only a few variables of its own, so everything the bridge reads is given.
function environment(pipe) {
  return { KADRELINO_AI_PIPE: pipe, HOME: folder, XDG_RUNTIME_DIR: folder };
}

async function startBridge(pipe) {
  const transport = new StdioClientTransport({ command: program, args: [], env: environment(pipe), stderr: 'pipe' });
  // The client chains a handler set before it connects, so this sees every message as it came.
  transport.received = [];
  transport.onmessage = (message) => transport.received.push(message);
  let errors = '';
  transport.stderr.on('data', (chunk) => (errors += chunk));
  const client = new Client({ name: 'kadrelino-test', version: '1.0.0' });
  await client.connect(transport);
  return { client, transport, errors: () => errors };
}

// The stand-in editor: answers each request line through the script, on a socket in a private folder.
function startEditor(script) {
  const requests = [];
  let connections = 0;
  const server = net.createServer((socket) => {
    const connection = ++connections;
    let buffer = '';
    socket.on('data', (chunk) => {
      buffer += chunk;
      let feed;
      while ((feed = buffer.indexOf('\n')) >= 0) {
        const request = JSON.parse(buffer.slice(0, feed));
        buffer = buffer.slice(feed + 1);
        requests.push({ connection, request });
        socket.write(JSON.stringify({ id: request.id, ...script(request) }) + '\n');
      }
    });
  });
  const pipe = path.join(folder, `editor-${Math.random().toString(16).slice(2)}`);
  return new Promise((resolve) => {
    server.listen(pipe, () =>
      resolve({ pipe, requests, connections: () => connections, close: () => new Promise((r) => server.close(r)) }),
    );
  });
}

describe('kadrelino-mcp without the editor', () => {
  let bridge;
  before(async () => {
    bridge = await startBridge(path.join(folder, 'no-editor'));
  });
  after(async () => bridge.client.close());

  test('initialize gives the server, its tools capability and the guide text', () => {
    assert.deepEqual(bridge.client.getServerVersion(), {
      name: 'kadrelino',
      title: 'Kadrelino',
      version: '1.4.6',
    });
    assert.deepEqual(bridge.client.getServerCapabilities(), { tools: {} });
    assert.equal(bridge.client.getInstructions().length, 3175);
    assert.ok(bridge.client.getInstructions().startsWith('You are connected to Kadrelino'));
    // The client asked for a newer version than the bridge knows and got the bridge's newest.
    const initialize = bridge.transport.received.find((m) => m.result?.protocolVersion);
    assert.equal(initialize.result.protocolVersion, '2025-06-18');
  });

  test('tools/list gives the 52 tools in catalogue order with name, description and schema only', async () => {
    const { tools } = await bridge.client.listTools();
    assert.deepEqual(
      tools.map((t) => t.name),
      toolNames,
    );
    const raw = bridge.transport.received.find((m) => m.result?.tools).result.tools;
    assert.equal(raw.length, 52);
    for (const tool of raw) {
      assert.deepEqual(Object.keys(tool).sort(), ['description', 'inputSchema', 'name'], tool.name);
      assert.equal(tool.inputSchema.type, 'object', tool.name);
    }
    const keepOnly = raw.find((t) => t.name === 'keep_only').inputSchema;
    assert.deepEqual(keepOnly.required, ['parts']);
    assert.deepEqual(keepOnly.properties.parts.items, { type: 'object' });
    assert.deepEqual(raw.find((t) => t.name === 'get_project').inputSchema, { properties: {}, type: 'object' });
  });

  test('a tool the catalogue lacks is a protocol error', async () => {
    await assert.rejects(bridge.client.callTool({ name: 'Get_Project', arguments: {} }), (error) => {
      assert.ok(error instanceof McpError);
      assert.equal(error.code, -32602);
      assert.match(error.message, /Kadrelino has no tool "Get_Project"\./);
      return true;
    });
  });

  test('a known tool reports the closed editor as a failed result within 1.5 s', async () => {
    const started = Date.now();
    const result = await bridge.client.callTool({ name: 'get_project', arguments: {} });
    assert.ok(Date.now() - started < 1500);
    assert.equal(result.isError, true);
    assert.deepEqual(result.content, [{ type: 'text', text: notRunning }]);
  });

  test('nothing was written on standard error', () => {
    assert.equal(bridge.errors(), '');
  });
});

describe('kadrelino-mcp protocol versions', () => {
  test('each known version is answered with itself, any other with the newest', async () => {
    const transport = new StdioClientTransport({
      command: program,
      args: [],
      env: environment(path.join(folder, 'no-editor')),
      stderr: 'pipe',
    });
    const answers = new Map();
    const all = new Promise((resolve) => {
      transport.onmessage = (message) => {
        answers.set(message.id, message.result.protocolVersion);
        if (answers.size === 5) resolve();
      };
    });
    await transport.start();
    const asked = ['2025-06-18', '2025-03-26', '2024-11-05', '1999-01-01', undefined];
    for (const [id, protocolVersion] of asked.entries()) {
      const params = { capabilities: {}, clientInfo: { name: 'raw', version: '1' } };
      if (protocolVersion) params.protocolVersion = protocolVersion;
      await transport.send({ jsonrpc: '2.0', id, method: 'initialize', params });
    }
    await all;
    await transport.close();
    assert.deepEqual(
      [...answers.entries()].sort((a, b) => a[0] - b[0]).map((e) => e[1]),
      ['2025-06-18', '2025-03-26', '2024-11-05', '2025-06-18', '2025-06-18'],
    );
  });
});

describe('kadrelino-mcp with a running editor', () => {
  let editor;
  let bridge;
  before(async () => {
    editor = await startEditor((request) => {
      switch (request.tool) {
        case 'get_frame':
          return { text: 'The timeline at 1.000 s (00:00:01:00), 2x2.', error: false, image: jpeg };
        case 'trim_clip':
          return { text: JSON.stringify({ done: 'Trimmed.', id: request.arguments.clip }), error: false };
        default:
          return { text: 'No project is open in Kadrelino.', error: true };
      }
    });
    bridge = await startBridge(editor.pipe);
  });
  after(async () => {
    await bridge.client.close();
    await editor.close();
  });

  test('tool calls reach the editor and its answers come back as content', async () => {
    const trimmed = await bridge.client.callTool({ name: 'trim_clip', arguments: { clip: 'abcdef12', new_end: 4.5 } });
    assert.deepEqual(trimmed, { content: [{ type: 'text', text: '{"done":"Trimmed.","id":"abcdef12"}' }], isError: false });

    const picture = await bridge.client.callTool({ name: 'get_frame', arguments: { seconds: 1 } });
    assert.equal(picture.isError, false);
    assert.deepEqual(picture.content, [
      { type: 'text', text: 'The timeline at 1.000 s (00:00:01:00), 2x2.' },
      { type: 'image', data: jpeg, mimeType: 'image/jpeg' },
    ]);

    const failed = await bridge.client.callTool({ name: 'get_project', arguments: {} });
    assert.deepEqual(failed, { content: [{ type: 'text', text: 'No project is open in Kadrelino.' }], isError: true });

    assert.deepEqual(editor.requests, [
      { connection: 1, request: { id: 1, tool: 'trim_clip', arguments: { clip: 'abcdef12', new_end: 4.5 } } },
      { connection: 1, request: { id: 2, tool: 'get_frame', arguments: { seconds: 1 } } },
      { connection: 1, request: { id: 3, tool: 'get_project', arguments: {} } },
    ]);
    assert.equal(bridge.errors(), '');
  });
});
