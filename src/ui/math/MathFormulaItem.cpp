/*
 * Keeps a QML item's formula image in step with its properties and its window. Every setter, the
 * component's completion and each change of scene or device pixel ratio lead to refresh().
 * refresh() builds a MathKey, then either takes a cached rendering from the shared typesetter at
 * once or asks for one and waits for its callback. show() stores the rendering, sets the implicit
 * size and flags the texture, and updatePaintNode() uploads it. Nothing is requested before
 * componentComplete(), so the initial bindings cause one request at most.
 */
#include "MathFormulaItem.h"

#include "MathTypesetter.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace quorvel {

MathFormulaItem::MathFormulaItem(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void MathFormulaItem::setLatex(const QString& latex)
{
    if (m_latex == latex)
        return;
    m_latex = latex;
    emit latexChanged();
    refresh();
}

void MathFormulaItem::setIsDisplay(bool display)
{
    if (m_isDisplay == display)
        return;
    m_isDisplay = display;
    emit isDisplayChanged();
    refresh();
    update();
}

void MathFormulaItem::setFontSize(qreal size)
{
    if (qFuzzyCompare(m_fontSize, size))
        return;
    m_fontSize = size;
    emit fontSizeChanged();
    refresh();
}

void MathFormulaItem::setTextColor(const QColor& color)
{
    if (m_textColor == color)
        return;
    m_textColor = color;
    emit textColorChanged();
    refresh();
}

void MathFormulaItem::componentComplete()
{
    QQuickItem::componentComplete();
    refresh();
}

void MathFormulaItem::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        refresh();
}

qreal MathFormulaItem::devicePixelRatio() const
{
    if (const QQuickWindow* w = window())
        return w->effectiveDevicePixelRatio();
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

void MathFormulaItem::refresh()
{
    if (!isComponentComplete())
        return;
    // Blank source, or a size that is zero, negative or NaN: nothing is requested, and the key is
    // forgotten so that later values are always requested afresh.
    if (m_latex.trimmed().isEmpty() || !(m_fontSize > 0)) {
        m_hasKey = false;
        show(MathRendering{}, Status::Null);
        return;
    }
    const MathKey key{m_latex, m_isDisplay, m_fontSize, m_textColor.rgba(), devicePixelRatio()};
    // Setters already skip equal values; this also skips scene or ratio changes that leave the key
    // unchanged, such as a move to a window with the same ratio.
    if (m_hasKey && key == m_key)
        return;
    // Same source and mode with another colour, size or ratio; used below to keep the old image up
    // while the new one loads.
    const bool sameFormula = m_hasKey && key.latex == m_key.latex && key.display == m_key.display;
    m_key = key;
    m_hasKey = true;
    // The key check drops a late answer for a key the item has since replaced, and `this` as
    // context stops the call once the item is destroyed.
    auto known = MathTypesetter::shared().request(key, this, [this, key](const MathRendering& rendering) {
        if (m_hasKey && key == m_key)
            show(rendering, rendering.failed() ? Status::Error : Status::Ready);
    });
    // A cached failure arrives with a null image and shows as Error, so the QML around the item
    // can fall back to the source.
    if (known) {
        show(*known, known->failed() ? Status::Error : Status::Ready);
    } else if (!sameFormula || m_status != Status::Ready) {
        show(MathRendering{}, Status::Loading);
    }
    // Otherwise only the colour, size or resolution changed: the earlier
    // image stays up until the new one is ready.
}

void MathFormulaItem::show(const MathRendering& rendering, Status status)
{
    m_rendering = rendering;
    m_imageChanged = true;
    // Null and Loading give 0 by 0, since MathRendering{} has an empty size.
    setImplicitSize(rendering.size.width(), rendering.size.height());
    emit renderingChanged();
    setStatus(status);
    update();
}

void MathFormulaItem::setStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

// Returning nullptr after deleting `old` removes the image from the scene graph.
QSGNode* MathFormulaItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    const QImage& image = m_rendering.image;
    if (image.isNull()) {
        delete old;
        return nullptr;
    }
    auto* node = static_cast<QSGImageNode*>(old);
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        // A new node has no texture yet, so the image is uploaded even if an earlier node already
        // had it.
        m_imageChanged = true;
    }
    if (m_imageChanged) {
        node->setTexture(window()->createTextureFromImage(image));
        m_imageChanged = false;
    }
    // Slightly larger than the logical size after rounding up: a logical width of 10.3 at scale 2
    // gives 21 pixels, drawn 10.5 wide.
    const QSizeF drawn = image.deviceIndependentSize();
    // An item 300 wide with a 100-wide formula gives x = 100; a formula wider than the item starts
    // at 0 instead of off the left edge.
    const qreal x = m_isDisplay ? std::max<qreal>(0, (width() - m_rendering.size.width()) / 2) : 0;
    node->setRect(QRectF(QPointF(x, 0), drawn));
    return node;
}

}  // namespace quorvel
