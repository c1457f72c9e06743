// Consumes one streamed Chat Completions answer with the OpenAI Node SDK's
// chat.completions.stream() and prints what it saw as one JSON line: chunks,
// text characters, wall and CPU seconds, and how many connections the
// service closed before reading the request (tried again at once, as in
// intake.mjs).
//   node chat-intake.mjs URL
import http from 'node:http';
import OpenAI from 'openai';

const url = process.argv[2];
if (!url) {
    console.error('usage: node chat-intake.mjs URL');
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
const models = await again(() => client.models.list());
let chunks = 0;
let chars = 0;
let finish = null;
await again(async () => {
    chunks = 0;
    chars = 0;
    const stream = client.chat.completions.stream({
        model: models.data[0].id,
        messages: [{ role: 'user', content: 'Write a long answer.' }],
        stream_options: { include_usage: true },
    });
    for await (const chunk of stream) {
        ++chunks;
        const choice = chunk.choices[0];
        if (choice?.delta?.content) chars += choice.delta.content.length;
        if (choice?.finish_reason) finish = choice.finish_reason;
    }
});
const cpu = process.cpuUsage();
console.log(JSON.stringify({
    events: chunks, chars, completed: finish === 'stop', retries,
    wall_s: (performance.now() - start) / 1000,
    cpu_s: (cpu.user + cpu.system) / 1e6,
}));
if (finish !== 'stop') process.exit(1);
