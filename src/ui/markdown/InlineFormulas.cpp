#include "markdown/InlineFormulas.h"

#include "math/MathKey.h"
#include "math/MathTypesetter.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

namespace quorvel {

namespace {

struct LineMetrics {
    qreal height = 0;
    qreal descent = 0;
};

// The height and descent of a plain laid-out line in this font, as the text
// around the formula gets them.
LineMetrics lineMetrics(const QFont& font)
{
    static QHash<QString, LineMetrics> known;
    const QString key = font.key();
    if (const auto it = known.constFind(key); it != known.cend())
        return *it;
    QTextLayout layout(QStringLiteral("x"), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1000);
    layout.endLayout();
    const LineMetrics metrics{line.height(), line.descent()};
    known.insert(key, metrics);
    return metrics;
}

}  // namespace

InlineFormulas::InlineFormulas(QTextDocument& document, QStringList formulas, QColor defaultColor, QObject* context,
                               std::function<void()> arrived)
    : m_document(document), m_formulas(std::move(formulas)), m_defaultColor(defaultColor), m_context(context),
      m_arrived(std::move(arrived))
{
}

InlineFormulas::Padding InlineFormulas::baselinePadding(qreal height, qreal depth, qreal lineHeight, qreal lineDescent)
{
    // Aligned to the line's bottom, the image's bottom sits there; padding
    // below lifts the formula's baseline onto the text's. A formula taller or
    // deeper than the line grows the line evenly above and below, which the
    // padding above evens out.
    if (depth <= lineDescent && height - depth <= lineHeight - lineDescent)
        return {0, lineDescent - depth};
    const qreal top = std::max<qreal>(0, lineHeight + 2 * (depth - lineDescent) - height);
    const qreal bottom = 2 * lineDescent + height + top - lineHeight - 2 * depth;
    return {top, std::max<qreal>(0, bottom)};
}

InlineObjectSource::Object InlineFormulas::objectAt(int index, const QTextCharFormat& format)
{
    const QString& latex = m_formulas.at(index);
    QFont font = format.font();
    if (font.pixelSize() <= 0)
        font.setPixelSize(16);
    const QColor color =
        format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : m_defaultColor;
    const qreal dpr = std::max<qreal>(1, qGuiApp ? qGuiApp->devicePixelRatio() : 1);
    const MathKey key{latex, false, qreal(font.pixelSize()), color.rgba(), dpr};

    std::optional<MathRendering> rendering;
    if (m_context) {
        // Called later, after this build is over: it holds only the owner's
        // callback, and runs only while the owner (the context) exists.
        rendering = MathTypesetter::shared().request(key, m_context, [arrived = m_arrived](const MathRendering&) {
            if (arrived)
                arrived();
        });
    } else {
        rendering = MathTypesetter::shared().cached(key);
    }
    if (!rendering) {
        // Still being typeset: the source stands in.
        return {std::nullopt, latex};
    }
    if (rendering->failed())
        return {std::nullopt, latex};

    const LineMetrics line = lineMetrics(font);
    const qreal width = std::ceil(rendering->size.width());
    const qreal height = rendering->size.height();
    const Padding padding = baselinePadding(height, height - rendering->ascent, line.height, line.descent);
    const int imageHeight = int(std::ceil(padding.top + height + padding.bottom));

    QImage image(QSize(int(std::ceil(width * dpr)), int(std::ceil(imageHeight * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.drawImage(QRectF(0, padding.top, rendering->size.width(), height), rendering->image);
    }
    const QUrl name(QStringLiteral("quorvel-math:%1/%2/%3").arg(qHash(key)).arg(padding.top).arg(padding.bottom));
    m_document.addResource(QTextDocument::ImageResource, name, image);

    QTextImageFormat object;
    object.setName(name.toString());
    object.setWidth(width);
    object.setHeight(imageHeight);
    object.setVerticalAlignment(QTextCharFormat::AlignBottom);
    return {object, QString()};
}

}  // namespace quorvel
