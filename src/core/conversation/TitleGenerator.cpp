/*
 * Runs one title request over the client's response stream. start connects the stream's signals;
 * onEvent appends each output-text delta to the collected text; onFinished hands the cleaned text,
 * or nullopt when the stream ended with an error, to the completion and then schedules the
 * object's own deletion.
 */
#include "conversation/TitleGenerator.h"

#include "client/OpenAI.h"
#include "conversation/TitleRequestBuilder.h"

namespace quorvel {

TitleGenerator::TitleGenerator(std::shared_ptr<OpenAI> client, QObject* parent)
    : QObject(parent), m_client(std::move(client))
{
}

TitleGenerator::~TitleGenerator()
{
    // A stream still running when the object goes is cancelled.
    if (m_stream)
        m_stream->cancel();
}

void TitleGenerator::start(const CreateModelResponseQuery& query, Completion completion)
{
    m_completion = std::move(completion);
    m_stream = m_client->streamAnswer(query);
    connect(m_stream.get(), &ResponseStream::eventReceived, this, &TitleGenerator::onEvent);
    connect(m_stream.get(), &ResponseStream::finished, this, &TitleGenerator::onFinished);
}

void TitleGenerator::onEvent(const ResponseStreamEvent& event)
{
    if (event.type != QLatin1String("response.output_text.delta"))
        return;
    if (const auto* e = event.as<OutputTextDeltaEvent>())
        m_text += e->delta;
}

void TitleGenerator::onFinished(const std::optional<ClientError>& error)
{
    // Moving the completion out first means a second finished signal finds none and calls nothing.
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
        completion(error ? std::nullopt : TitleRequestBuilder::cleanTitle(m_text));
    deleteLater();
}

}  // namespace quorvel
