#pragma once

#include "client/CreateModelResponseQuery.h"
#include "models/JsonCoding.h"

#include <QByteArray>

namespace quorvel {

// The body of POST /chat/completions for an answer asked for as a Responses
// query, so that one query serves both protocols:
// - the instructions become the first message, a "system" one; input
//   messages keep their order, "developer" messages become "system" ones
//   (services of this protocol rarely know that role);
// - text parts become text, or "text" parts beside images; an image becomes
//   an "image_url" part with its data URL (detail only when not "auto"); a
//   file becomes a "file" part; other input items have no form here and are
//   left out;
// - max_output_tokens becomes max_tokens: the member every service of this
//   protocol reads (the llama.cpp, Ollama, vLLM and LM Studio servers among
//   them), where max_completion_tokens is known to fewer;
// - a stream asks for the usage chunk (stream_options.include_usage);
// - tools are not sent: web search is a Responses tool, and this client
//   offers no others;
// - temperature, top_p and user are passed on; the Responses-only members
//   (store, reasoning, text, include, truncation, ...) are not.
class ChatCompletionsQuery {
public:
    static Json body(const CreateModelResponseQuery& query);
    static QByteArray encoded(const CreateModelResponseQuery& query);
};

}  // namespace quorvel
