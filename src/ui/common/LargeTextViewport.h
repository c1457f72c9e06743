#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// Keeps a TextEdit (or TextArea) holding a long text drawing only the blocks
// that lie in view. Qt 6.4's TextEdit can draw a long document a screenful
// at a time, but decides so only when its text is set whole: a text pasted,
// inserted or typed into it is drawn whole, every glyph of it in the scene,
// so that a 1 MB paste into a field 180 pixels high took gigabytes of vertex
// buffers and seconds of the renderer's time, and again on every keystroke.
// Here the same decision follows every change of the text, with Qt's own
// measure of a long text; and once a long text has gone, the copy of it the
// TextEdit keeps goes too.
class LargeTextViewport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)

public:
    // QQuickTextEditPrivate::largeTextSizeThreshold: the length from which
    // setting a text makes the TextEdit draw only what is in view.
    static constexpr int kLargeTextCharacters = 10000;

    explicit LargeTextViewport(QObject* parent = nullptr);

    QQuickItem* target() const { return m_target; }
    void setTarget(QQuickItem* target);

    // Whether the target now draws only what is in view.
    static bool drawsOnlyInView(const QQuickItem* item);

signals:
    void targetChanged();

private slots:
    void follow();

private:
    QPointer<QQuickItem> m_target;
    QMetaObject::Connection m_textChanges;
};

}  // namespace quorvel
