#include "MathWorker.h"

#include "MathSvgRenderer.h"

namespace quorvel {

namespace {

constexpr int svgCacheKiB = 16 * 1024;

}  // namespace

MathWorker::MathWorker(Deliver deliver) : m_deliver(std::move(deliver)), m_svgs(svgCacheKiB) {}

MathWorker::~MathWorker() = default;

void MathWorker::typeset(const MathKey& key)
{
    if (m_stopped)
        return;
    const SvgKey svgKey{key.latex, key.display};
    MathSvg svg;
    if (const MathSvg* known = m_svgs.object(svgKey)) {
        svg = *known;
    } else {
        svg = m_engine.typeset(key.latex, key.display, std::chrono::milliseconds(m_timeLimitMs.load()));
        if (m_stopped)
            return;
        const qint64 bytes = svg.svg.size() + svg.error.size() * 2 + key.latex.size() * 2 + 256;
        m_svgs.insert(svgKey, new MathSvg(svg), int(bytes / 1024 + 1));
    }
    m_deliver(key, MathSvgRenderer::render(svg, key.fontSize, QColor::fromRgba(key.color), key.devicePixelRatio));
}

void MathWorker::stop()
{
    m_stopped = true;
    m_engine.interrupt();
}

}  // namespace quorvel
