/*
 * Counts each success and impact request and emits its kind; the intensity is ignored.
 */
#include "platform/Haptics.h"

namespace quorvel {

void Haptics::playSuccess()
{
    ++m_successCount;
    emit played(QStringLiteral("success"));
}

void Haptics::playImpact(double intensity)
{
    Q_UNUSED(intensity);
    ++m_impactCount;
    emit played(QStringLiteral("impact"));
}

}  // namespace quorvel
