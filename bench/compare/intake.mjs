// Consumes one streamed answer with the OpenAI Node SDK and prints what it
// saw as one JSON line: events, text characters, wall and CPU seconds, and
// how many connections the service closed before reading the request.
//   node intake.mjs URL
//
// Node's HTTP stack is made ready first on a server of the script's own (as
// a warm client would be). A connection the service closed before reading
// its request (older builds of quorvel-demo-service did so after ~10 ms) is
// tried again at once, and counted; the SDK's own retries would wait half a
// second. The time-out of 3 s ends an attempt left hanging that way.
import http from 'node:http';
import OpenAI from 'openai';

const url = process.argv[2];
if (!url) {
    console.error('usage: node intake.mjs URL');
    process.exit(2);
}
let retries = 0;
async function again(attempt) {
    for (;;) {
        try {
            return await attempt();
        } catch (error) {
            if (retries >= 5 || !(error instanceof OpenAI.APIConnectionError)) throw error;
            ++retries;
        }
    }
}

const start = performance.now();
const local = http.createServer((req, res) => res.end('{}'));
await new Promise((resolve) => local.listen(0, '127.0.0.1', resolve));
await (await fetch(`http://127.0.0.1:${local.address().port}/`)).text();
local.close();
const client = new OpenAI({ apiKey: 'sk-bench', baseURL: url + '/v1', maxRetries: 0, timeout: 3000 });
// The model list first, as quorvel-tool chat fetches it before it sends.
const models = await again(() => client.models.list());
const stream = await again(() =>
    client.responses.create({ model: models.data[0].id, input: 'Write a long answer.', stream: true }));
let events = 0;
let chars = 0;
let completed = false;
for await (const event of stream) {
    ++events;
    if (event.type === 'response.output_text.delta') chars += event.delta.length;
    else if (event.type === 'response.completed') completed = true;
}
const cpu = process.cpuUsage();
console.log(JSON.stringify({
    events, chars, completed, retries,
    wall_s: (performance.now() - start) / 1000,
    cpu_s: (cpu.user + cpu.system) / 1e6,
}));
if (!completed) process.exit(1);
