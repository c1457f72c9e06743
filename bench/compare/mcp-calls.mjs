// The TypeScript SDK's client (@modelcontextprotocol/sdk, pinned in
// third_party_js/mcp) making the same 1,000 tools/call round trips as
// bench_tool_server_calls, one after another, to the same stdio server, after
// the same 100 untimed ones.
//
//   node mcp-calls.mjs MODULES SERVER [CALLS]
//
// MODULES is the node_modules folder holding the SDK. Prints one JSON line:
// calls, wall_s (first request to last answer), cpu_s (this process's user +
// system time over the same span), per-call figures in ms.
import { createRequire } from 'node:module';
import path from 'node:path';

const [modules, server, count] = process.argv.slice(2);
if (!modules || !server) {
  console.error('usage: node mcp-calls.mjs MODULES SERVER [CALLS]');
  process.exit(2);
}
const calls = Number(count ?? 1000);
const require = createRequire(path.join(path.resolve(modules), '..', 'package.json'));
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');

const client = new Client({ name: 'quorvel-bench', version: '1.0.0' });
await client.connect(new StdioClientTransport({ command: server, args: [] }));

async function echo(i) {
  const result = await client.callTool({ name: 'echo', arguments: { text: 'ping' } });
  if (result.isError || result.content?.[0]?.text !== 'ping') {
    console.error(`call ${i} did not echo: ${JSON.stringify(result)}`);
    process.exit(1);
  }
}
// As bench_tool_server_calls does: the first calls (the JIT's warm-up) untimed.
for (let i = 0; i < 100; i++) await echo(i);

const cpuBefore = process.cpuUsage();
const started = process.hrtime.bigint();
for (let i = 0; i < calls; i++) await echo(i);
const wall = Number(process.hrtime.bigint() - started) / 1e9;
const cpu = process.cpuUsage(cpuBefore);
const cpuSeconds = (cpu.user + cpu.system) / 1e6;
await client.close();
console.log(JSON.stringify({
  calls,
  wall_s: wall,
  cpu_s: cpuSeconds,
  wall_per_call_ms: (1000 * wall) / calls,
  cpu_per_call_ms: (1000 * cpuSeconds) / calls,
}));
