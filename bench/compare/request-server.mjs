// A model service of our own that times how each request arrives: for every
// request, from the moment its first byte is read to the moment the last
// byte of its body is, on connections it keeps open for the next request.
// A request whose body waits for an acknowledgement the server delays (a
// client writing head and body apart with Nagle's algorithm on) shows here
// as some 40 ms.
//
//   node request-server.mjs ANSWER.sse TITLE.sse LOG
//
// POST /v1/responses is answered with ANSWER.sse (TITLE.sse for a title
// request, one that asks for max_output_tokens), GET /v1/models with one
// model. LOG gets one JSON line per request: connection, request (its number
// on that connection), method, path, bytes (of the body), first_to_last_ms.
// Prints "listening on http://127.0.0.1:PORT" once it is ready.
import fs from 'node:fs';
import net from 'node:net';

const [answerFile, titleFile, logFile] = process.argv.slice(2);
if (!logFile) {
    console.error('usage: node request-server.mjs ANSWER.sse TITLE.sse LOG');
    process.exit(2);
}
const answer = fs.readFileSync(answerFile);
const title = fs.readFileSync(titleFile);
const log = fs.openSync(logFile, 'a');
const models = Buffer.from(JSON.stringify({
    object: 'list', data: [{ id: 'gpt-4.1', object: 'model', created: 0, owned_by: 'bench' }],
}));

function respond(socket, type, body) {
    socket.write(`HTTP/1.1 200 OK\r\nContent-Type: ${type}\r\nContent-Length: ${body.length}\r\n` +
        'Cache-Control: no-cache\r\nConnection: keep-alive\r\n\r\n');
    socket.write(body);
}

let connections = 0;
const server = net.createServer((socket) => {
    const connection = ++connections;
    let requests = 0;
    let buffer = Buffer.alloc(0);
    let head = null;  // {method, path, length} once the head is read
    let firstByte = 0n;
    socket.on('data', (data) => {
        const now = process.hrtime.bigint();
        if (buffer.length === 0 && head === null) firstByte = now;
        buffer = Buffer.concat([buffer, data]);
        for (;;) {
            if (head === null) {
                const end = buffer.indexOf('\r\n\r\n');
                if (end < 0) return;
                const lines = buffer.subarray(0, end).toString('latin1').split('\r\n');
                const [method, path] = lines[0].split(' ');
                const field = lines.find((l) => /^content-length:/i.test(l));
                head = { method, path, length: field ? Number(field.split(':')[1]) : 0 };
                buffer = buffer.subarray(end + 4);
            }
            if (buffer.length < head.length) return;
            const body = buffer.subarray(0, head.length);
            buffer = buffer.subarray(head.length);
            fs.writeSync(log, JSON.stringify({
                connection, request: ++requests, method: head.method, path: head.path, bytes: head.length,
                first_to_last_ms: Number(now - firstByte) / 1e6,
            }) + '\n');
            if (head.method === 'GET' && head.path.startsWith('/v1/models'))
                respond(socket, 'application/json', models);
            else
                respond(socket, 'text/event-stream', body.includes('"max_output_tokens"') ? title : answer);
            head = null;
            // Pipelined bytes of the next request arrived with this one.
            firstByte = now;
            if (buffer.length === 0) return;
        }
    });
    socket.on('error', () => {});
});
server.listen(0, '127.0.0.1', () => {
    console.log(`listening on http://127.0.0.1:${server.address().port}`);
});
