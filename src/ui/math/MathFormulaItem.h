/*
 * Declares the QML element for one formula. Four writable properties describe what to typeset, and
 * the read-only status and metrics report what came back, so QML can size the item or fall back to
 * the source. m_key and m_hasKey remember the last request. m_rendering and m_imageChanged carry
 * the image from show() to the paint node.
 */
#pragma once

#include "MathKey.h"
#include "MathRendering.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// Draws one typeset formula. Until its image is ready (or when the formula
// cannot be typeset) it draws nothing and reports its status, so that the
// QML around it can show the source instead. The formula is centred
// horizontally in display mode and left-aligned otherwise.
class MathFormulaItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString latex READ latex WRITE setLatex NOTIFY latexChanged)
    Q_PROPERTY(bool isDisplay READ isDisplay WRITE setIsDisplay NOTIFY isDisplayChanged)
    Q_PROPERTY(qreal fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY textColorChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(qreal formulaWidth READ formulaWidth NOTIFY renderingChanged)
    Q_PROPERTY(qreal formulaHeight READ formulaHeight NOTIFY renderingChanged)
    Q_PROPERTY(qreal formulaAscent READ formulaAscent NOTIFY renderingChanged)

public:
    // Null: nothing to typeset. Loading: requested and not yet cached. Ready: an image is set.
    // Error: the rendering came back without an image.
    enum class Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)

    explicit MathFormulaItem(QQuickItem* parent = nullptr);

    const QString& latex() const { return m_latex; }
    void setLatex(const QString& latex);
    bool isDisplay() const { return m_isDisplay; }
    void setIsDisplay(bool display);
    qreal fontSize() const { return m_fontSize; }
    void setFontSize(qreal size);
    const QColor& textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);

    Status status() const { return m_status; }
    // Logical pixels; 0 by 0 while Null or Loading.
    qreal formulaWidth() const { return m_rendering.size.width(); }
    qreal formulaHeight() const { return m_rendering.size.height(); }
    // Logical pixels from the top of the formula down to its baseline; 0 until an image is shown.
    qreal formulaAscent() const { return m_rendering.ascent; }
    const MathRendering& rendering() const { return m_rendering; }

signals:
    void latexChanged();
    void isDisplayChanged();
    void fontSizeChanged();
    void textColorChanged();
    void statusChanged();
    void renderingChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    void refresh();
    void show(const MathRendering& rendering, Status status);
    void setStatus(Status status);
    qreal devicePixelRatio() const;

    QString m_latex;
    bool m_isDisplay = false;
    // Logical pixels per em, passed into MathKey as it stands.
    qreal m_fontSize = 16;
    QColor m_textColor = Qt::black;

    // Meaningful only while m_hasKey is true, which refresh() clears whenever the item goes to
    // Null.
    MathKey m_key;
    bool m_hasKey = false;
    Status m_status = Status::Null;
    MathRendering m_rendering;
    // Set by show() whenever the rendering is replaced, cleared once updatePaintNode() has
    // uploaded the texture, and forced on for a new node.
    bool m_imageChanged = false;
};

}  // namespace quorvel
