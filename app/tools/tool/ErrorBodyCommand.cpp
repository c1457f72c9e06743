// quorvel-tool error-body: which service error shape, if any, the bytes are.
#include "tool/ToolCommand.h"

#include "client/JSONResponseErrorDecoder.h"

namespace quorvel::tool {
namespace {

using OJson = nlohmann::ordered_json;

// Absent optional fields come out as JSON null, so every key is always present in the output.
OJson optionalText(const std::optional<QString>& text)
{
    return text ? OJson(text->toStdString()) : OJson(nullptr);
}

int run(const QStringList& args)
{
    if (!args.isEmpty())
        return usageError("error-body: unexpected argument '" + args.first() + "'");
    // When the bytes match neither error shape, the answer is {"shape": null} and still counts as
    // success: "not an error body" is a valid result.
    const auto decoded = JSONResponseErrorDecoder::decodeErrorResponse(readStdin());
    if (!decoded) {
        writeJson({{"shape", nullptr}});
        return kSuccess;
    }
    if (const auto* openAi = std::get_if<APIErrorResponse>(&*decoded)) {
        writeJson({{"shape", "openai"},
                   {"message", openAi->error.message.toStdString()},
                   {"type", openAi->error.type.toStdString()},
                   {"param", optionalText(openAi->error.param)},
                   {"code", optionalText(openAi->error.code)}});
        return kSuccess;
    }
    // Anything that is not the OpenAI shape is read here as the Gemini one.
    const auto& gemini = std::get<GeminiAPIErrorResponse>(*decoded).error;
    writeJson({{"shape", "gemini"},
               {"code", gemini.code},
               {"message", gemini.message.toStdString()},
               {"status", gemini.status.toStdString()}});
    return kSuccess;
}

}  // namespace

QUORVEL_TOOL_COMMAND(errorBody, "error-body", "error-body < BYTES", run);

}  // namespace quorvel::tool
