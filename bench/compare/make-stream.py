#!/usr/bin/env python3
"""Writes a Responses event stream of N output_text.delta events, in the exact
shape the demo service writes (taken from its recorded plain answer): the
created / in_progress / output_item.added / content_part.added events first,
then the deltas, then the done events and response.completed carrying the
whole text. A template that is a Chat Completions stream gives the same
answer as Chat Completions chunks instead: the role chunk, N content deltas,
the finish chunk, the usage chunk and [DONE].

    make-stream.py TEMPLATE.sse OUT.sse [EVENTS]

Prints the number of events (chunks) written and the answer's size in bytes."""
import json
import sys


def blocks(path):
    with open(path, encoding="utf-8") as f:
        for block in f.read().split("\n\n"):
            if not block.strip():
                continue
            lines = dict(line.split(": ", 1) for line in block.split("\n"))
            yield json.loads(lines["data"])


def answer_pieces(count):
    """The deltas of the answer: words of a long answer, with paragraph breaks
    and some Markdown, cut the way the service cuts them (a leading space with
    each word)."""
    words = ("The streamed answer grows by one small piece at a time, as a model writes it: **bold** words, "
             "`code`, and ordinary prose that wraps.").split(" ")
    pieces = []
    for i in range(count):
        word = words[i % len(words)]
        piece = word if i % len(words) == 0 else " " + word
        if i % len(words) == len(words) - 1:
            piece += "\n\n"
        pieces.append(piece)
    return pieces


def chat_blocks(path):
    with open(path, encoding="utf-8") as f:
        for block in f.read().split("\n\n"):
            if block.startswith("data: {"):
                yield json.loads(block[len("data: "):])


def write_chat(template, out_path, count):
    chunks = list(chat_blocks(template))
    role = chunks[0]
    delta = next(c for c in chunks if c["choices"] and "content" in c["choices"][0]["delta"]
                 and "role" not in c["choices"][0]["delta"])
    finish = next(c for c in chunks if c["choices"] and c["choices"][0]["finish_reason"])
    usage = next(c for c in chunks if not c["choices"])
    if "role" not in role["choices"][0]["delta"]:
        sys.exit("make-stream: unexpected template " + template)
    usage["usage"]["completion_tokens"] = count
    usage["usage"]["total_tokens"] = count + usage["usage"]["prompt_tokens"]
    written = 0
    with open(out_path, "w", encoding="utf-8", newline="\n") as out:
        def write(chunk):
            out.write("data: " + json.dumps(chunk, ensure_ascii=False, separators=(",", ":")) + "\n\n")
        write(role)
        for piece in answer_pieces(count):
            delta["choices"][0]["delta"]["content"] = piece
            write(delta)
        write(finish)
        write(usage)
        out.write("data: [DONE]\n\n")
        written = count + 3
        size = out.tell()
    print(written, size)


def main():
    template, out_path = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
    with open(template, encoding="utf-8") as f:
        if f.read().startswith("data: "):
            write_chat(template, out_path, count)
            return
    events = list(blocks(template))
    head = [e for e in events[:4]]
    if [e["type"] for e in head] != ["response.created", "response.in_progress", "response.output_item.added",
                                     "response.content_part.added"]:
        sys.exit("make-stream: unexpected template " + template)
    delta = next(e for e in events if e["type"] == "response.output_text.delta")
    tail = [e for e in events if e["type"] in ("response.output_text.done", "response.content_part.done",
                                                 "response.output_item.done", "response.completed")]

    pieces = answer_pieces(count)
    text = "".join(pieces)

    def write(out, event):
        out.write("event: " + event["type"] + "\ndata: " +
                  json.dumps(event, ensure_ascii=False, separators=(",", ":")) + "\n\n")

    seq = 0
    with open(out_path, "w", encoding="utf-8", newline="\n") as out:
        for e in head:
            e["sequence_number"] = seq
            seq += 1
            write(out, e)
        for piece in pieces:
            delta["delta"] = piece
            delta["sequence_number"] = seq
            seq += 1
            write(out, delta)
        for e in tail:
            if e["type"] == "response.output_text.done":
                e["text"] = text
            elif e["type"] == "response.content_part.done":
                e["part"]["text"] = text
            elif e["type"] == "response.output_item.done":
                e["item"]["content"][0]["text"] = text
            else:
                e["response"]["output"][0]["content"][0]["text"] = text
                e["response"]["usage"]["output_tokens"] = count
                e["response"]["usage"]["total_tokens"] = count + e["response"]["usage"]["input_tokens"]
            e["sequence_number"] = seq
            seq += 1
            write(out, e)
        size = out.tell()
    print(seq, size)


if __name__ == "__main__":
    main()
