// fuzz-links: quorvel_config
// The model-list answer reader on arbitrary bytes. Every entry it returns has
// an identifier; a list written back in the service's form reads as the same
// list.
#include "config/AppConfig.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<ModelType> models = AppConfig::parseModelList(body);
    if (models.isEmpty())
        return 0;
    nlohmann::json list = nlohmann::json::array();
    for (const ModelType& m : models) {
        if (m.id.isEmpty() || m.displayName != m.id || m.fullName != m.id)
            std::abort();
        list.push_back({{"id", m.id.toStdString()}, {"object", "model"}});
    }
    const nlohmann::json answer = {{"object", "list"}, {"data", list}};
    const QList<ModelType> again = AppConfig::parseModelList(QByteArray::fromStdString(answer.dump()));
    if (again.size() != models.size())
        std::abort();
    for (qsizetype i = 0; i < models.size(); ++i) {
        if (again[i].id != models[i].id)
            std::abort();
    }
    return 0;
}
