#include "platform/Haptics.h"

namespace quorvel {

void Haptics::playSuccess()
{
    ++m_successCount;
    emit played(QStringLiteral("success"));
}

}  // namespace quorvel
