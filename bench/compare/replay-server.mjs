// A model service as most are written: a Node `http` server that answers
// every answer request with the stream of FILE, writing each event as its own
// chunk (res.write per event, waiting for 'drain' when the socket is full),
// or with --piece-bytes N in pieces of N bytes. GET /v1/models lists one
// model. Prints "listening on http://127.0.0.1:PORT" once it is ready.
//   node replay-server.mjs FILE [--port N] [--piece-bytes N]
import fs from 'node:fs';
import http from 'node:http';
import { once } from 'node:events';

const args = process.argv.slice(2);
const file = args[0];
const option = (name, fallback) => {
    const at = args.indexOf(name);
    return at > 0 && at + 1 < args.length ? Number(args[at + 1]) : fallback;
};
if (!file) {
    console.error('usage: node replay-server.mjs FILE [--port N] [--piece-bytes N]');
    process.exit(2);
}
const port = option('--port', 0);
const pieceBytes = option('--piece-bytes', 0);

const body = fs.readFileSync(file);
const pieces = [];
if (pieceBytes > 0) {
    for (let at = 0; at < body.length; at += pieceBytes) pieces.push(body.subarray(at, at + pieceBytes));
} else {
    // One piece per event block.
    let start = 0;
    while (start < body.length) {
        const end = body.indexOf('\n\n', start);
        const stop = end < 0 ? body.length : end + 2;
        pieces.push(body.subarray(start, stop));
        start = stop;
    }
}

const server = http.createServer(async (req, res) => {
    if (req.method === 'GET' && req.url.startsWith('/v1/models')) {
        res.setHeader('Content-Type', 'application/json');
        res.end(JSON.stringify({ object: 'list', data: [{ id: 'gpt-4.1', object: 'model', created: 0, owned_by: 'bench' }] }));
        return;
    }
    // The request is read whole before the answer starts, as a service would.
    for await (const _ of req);
    if (req.method !== 'POST' || !/\/v1\/(responses|chat\/completions)$/.test(req.url)) {
        res.statusCode = 404;
        res.end('{"error":{"message":"not found","type":"invalid_request_error","param":null,"code":"unknown_url"}}');
        return;
    }
    res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache' });
    for (const piece of pieces) {
        if (!res.write(piece)) await once(res, 'drain');
    }
    res.end();
});
server.listen(port, '127.0.0.1', () => {
    console.log(`listening on http://127.0.0.1:${server.address().port}`);
});
