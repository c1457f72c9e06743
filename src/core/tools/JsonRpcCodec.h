#pragma once

#include "tools/JsonRpcMessage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <vector>

namespace quorvel {

// Turns the bytes of one framed message into JSON-RPC messages and back.
// Anything a tool server sends is outside input: decoding never throws, and
// each thing it cannot accept becomes one sentence for the server's log.
class JsonRpcCodec {
public:
    // A line or message longer than this closes the server.
    static constexpr qsizetype maxMessageBytes = 16 * 1024 * 1024;
    // Deeper nesting than any real message needs; the limit keeps recursive
    // walks over the decoded value (dumping it, comparing it) off the stack's edge.
    static constexpr int maxNesting = 200;

    struct Decoded {
        // In the order the batch held them.
        std::vector<JsonRpcMessage> messages;
        // One sentence per part that was left out.
        QStringList problems;
        // The message was over maxMessageBytes; nothing else was read.
        bool tooLarge = false;
        // The message was a batch (a JSON array), which wants its answers
        // back as one.
        bool batch = false;
    };

    static Decoded decode(QByteArrayView bytes);
    // One message as compact JSON, without a line ending. Text that is not
    // valid UTF-8 is replaced rather than refused, so encoding never throws.
    static QByteArray encode(const JsonRpcMessage& message);

    static QString tooLargeSentence();
};

}  // namespace quorvel
