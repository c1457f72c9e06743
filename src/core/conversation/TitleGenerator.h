#pragma once

#include "client/ClientError.h"
#include "client/ResponseStreamEvent.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class OpenAI;
class ResponseStream;
struct CreateModelResponseQuery;

// One title request: streams the answer, joins its text deltas and hands
// the cleaned title (or none) to the completion once.
class TitleGenerator : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<QString>)>;

    TitleGenerator(std::shared_ptr<OpenAI> client, QObject* parent = nullptr);
    ~TitleGenerator() override;

    void start(const CreateModelResponseQuery& query, Completion completion);

private:
    void onEvent(const ResponseStreamEvent& event);
    void onFinished(const std::optional<ClientError>& error);

    std::shared_ptr<OpenAI> m_client;
    std::unique_ptr<ResponseStream> m_stream;
    QString m_text;
    Completion m_completion;
};

}  // namespace quorvel
