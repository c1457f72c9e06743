#!/usr/bin/env python3
"""A small Chat Completions service written apart from the client, speaking
the way the llama.cpp and Ollama servers do: the model list, no Responses
API (404), and POST /v1/chat/completions streamed as chunked server-sent
events: a first chunk with the role only, reasoning_content deltas, content
deltas, a chunk with the finish reason, a usage chunk with empty choices,
then [DONE]. A last user message containing "fail mid-stream" gets a few
words and then an error object in place of a chunk.

    chat_completions_server.py LOG

Prints "listening on http://127.0.0.1:PORT" and appends each request to LOG
as a JSON line: {"method", "path", "headers", "body"}.
"""
import json
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOG = sys.argv[1]
MODEL = "local-model.gguf"
REASONING = ["The", " user", " asks", " a", " sum", ".", " Two", " and", " two", " make", " four", "."]
ANSWER = ["Two", " plus", " two", " is", " **four**", ".\n\n", "That", " is", " all", "."]


def chunk(delta, finish=None, choices=True):
    body = {"id": "chatcmpl-e2e", "object": "chat.completion.chunk", "created": int(time.time()), "model": MODEL,
            "system_fingerprint": "b1-e2e"}
    body["choices"] = [{"index": 0, "delta": delta, "finish_reason": finish}] if choices else []
    return body


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body):
        with open(LOG, "a", encoding="utf-8") as f:
            f.write(json.dumps({"method": self.command, "path": self.path, "headers": dict(self.headers.items()),
                                "body": body}) + "\n")

    def reply(self, status, document):
        data = json.dumps(document).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def send_event(self, document):
        data = ("data: " + (document if isinstance(document, str) else json.dumps(document)) + "\n\n").encode()
        self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
        self.wfile.flush()

    def do_GET(self):
        self.record(None)
        if self.path == "/v1/models":
            self.reply(200, {"object": "list", "data": [{"id": MODEL, "object": "model", "owned_by": "e2e"}]})
        else:
            self.reply(404, {"error": {"code": 404, "message": "File Not Found", "type": "not_found_error"}})

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length).decode("utf-8", "replace")
        self.record(raw)
        if self.path != "/v1/chat/completions":
            self.reply(404, {"error": {"code": 404, "message": "File Not Found", "type": "not_found_error"}})
            return
        request = json.loads(raw)
        last = next((m for m in reversed(request["messages"]) if m["role"] == "user"), {"content": ""})
        text = last["content"] if isinstance(last["content"], str) else ""
        if not request.get("stream"):
            self.reply(200, {"id": "chatcmpl-e2e", "object": "chat.completion", "model": MODEL,
                             "choices": [{"index": 0, "message": {"role": "assistant", "content": "Sums"},
                                          "finish_reason": "stop"}]})
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        self.send_event(chunk({"role": "assistant", "content": None}))
        if "fail mid-stream" in text:
            for word in ANSWER[:3]:
                self.send_event(chunk({"content": word}))
            self.send_event({"error": {"code": 500, "message": "The model ran out of memory.", "type": "server_error"}})
        else:
            for word in REASONING:
                self.send_event(chunk({"reasoning_content": word, "content": None}))
            for word in ANSWER:
                self.send_event(chunk({"content": word}))
            self.send_event(chunk({}, "stop"))
            usage = chunk({}, choices=False)
            usage["usage"] = {"prompt_tokens": 20, "completion_tokens": 22, "total_tokens": 42}
            self.send_event(usage)
            self.send_event("[DONE]")
        self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()
        self.close_connection = True


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("listening on http://127.0.0.1:%d" % server.server_address[1], flush=True)
server.serve_forever()
