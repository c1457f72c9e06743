/*
 * Prints the average time it takes to create one of several Quorvel QML items and settle its
 * layout, for Markdown with a code block, plain Markdown, a code block alone and whole messages.
 * Each case is compiled once. It is created five times untimed and then fifty times timed, and the
 * result is logged rather than asserted.
 */
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include "common/LayoutSettler.h"
TEST(Dbg, Cost) {
    using namespace quorvel;
    // The style is set before the engine exists, so that the items load with the Basic style.
    QQuickStyle::setStyle("Basic");
    QQmlEngine engine;
    // The Quorvel module is looked up under this resource path when each snippet imports it.
    engine.addImportPath("qrc:/qt/qml");
    // Each row pairs a label for the log with the QML body that follows the imports.
    const char* cases[][2] = {
        {"MarkdownBlock whole", "MarkdownBlock { width: 370; markdown: 'Code for item 4:\\n\\n```python\\ndef item():\\n    return 4\\n```\\n' }"},
        {"MarkdownView pieces", "MarkdownView { width: 370; markdown: 'Code for item 4:\\n\\n```python\\ndef item():\\n    return 4\\n```\\n' }"},
        {"MarkdownView text", "MarkdownView { width: 370; markdown: 'Here is a paragraph about item 4 with **bold**.\\n\\n- one\\n- two' }"},
        {"CodeBlockView", "CodeBlockView { width: 370; code: 'def item():\\n    return 4'; language: 'python' }"},
        {"MessageView code", "MessageView { width: 370; role: 'assistant'; content: 'Code for item 4:\\n\\n```python\\ndef item():\\n    return 4\\n```\\n' }"},
        {"MessageView text", "MessageView { width: 370; role: 'assistant'; content: 'Here is a paragraph about item 4 with **bold**.\\n\\n- one\\n- two' }"},
    };
    for (auto& c : cases) {
        QQmlComponent component(&engine);
        // Each snippet is compiled as a file that imports QtQuick and Quorvel.
        component.setData(QByteArray("import QtQuick\nimport Quorvel\n") + c[1], QUrl("qrc:/t.qml"));
        // A snippet that does not compile stops the test with the engine's error text.
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        std::vector<std::unique_ptr<QObject>> keep;
        // Five warm-up creations run before the timer starts, so first-use costs stay out of the
        // average.
        for (int i = 0; i < 5; ++i) keep.emplace_back(component.create());
        QElapsedTimer t; t.start();
        // Every item is kept alive until the case ends, so its destruction is left out of the
        // timed loop.
        for (int i = 0; i < 50; ++i) { keep.emplace_back(component.create()); LayoutSettler::settle(qobject_cast<QQuickItem*>(keep.back().get())); }
        // Nanoseconds over the 50 timed creations, shown as milliseconds per item.
        qInfo() << c[0] << t.nsecsElapsed() / 1e6 / 50 << "ms each";
    }
}
