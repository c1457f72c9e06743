// The message body views in QML: streaming fallback, segments, tables, the
// unsupported-table notice.
#include "content/MarkdownRenderCache.h"

#include "support/Wait.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel {
namespace {

// Compiles inline QML against the Quorvel module and walks the resulting item tree to read what
// the views display.
class ContentViewsTest : public ::testing::Test {
protected:
    // Needs the module's static plugin imported by the executable.
    static void SetUpTestSuite() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    ContentViewsTest() { m_engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }

    std::unique_ptr<QQuickItem> create(const QByteArray& qml)
    {
        QQmlComponent component(&m_engine);
        // The imports are prepended to every snippet, and the qrc URL gives the component a base
        // for resolving relative URLs.
        component.setData("import QtQuick\nimport Quorvel\n" + qml, QUrl(QStringLiteral("qrc:/test/View.qml")));
        // create() yields null when the snippet fails to build; errorString then explains why. The
        // caller owns the item.
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
        EXPECT_TRUE(item) << component.errorString().toStdString();
        return item;
    }

    // Depth-first, with parents before children, and the root itself left out.
    static QList<QQuickItem*> allItems(QQuickItem* root)
    {
        QList<QQuickItem*> out;
        for (QQuickItem* child : root->childItems()) {
            out.append(child);
            out.append(allItems(child));
        }
        return out;
    }

    static QStringList texts(QQuickItem* root)
    {
        QStringList out;
        for (QQuickItem* item : allItems(root)) {
            const QVariant text = item->property("text");
            // Only visible items with non-empty text count. Markdown is taken from any item that
            // has the property, tagged md: so the two kinds stay apart.
            if (item->isVisible() && text.isValid() && !text.toString().isEmpty())
                out << text.toString();
            // Markdown is held by the TextEdit's document.
            const QVariant markdown = item->property("markdown");
            if (markdown.isValid())
                out << "md:" + markdown.toString();
        }
        return out;
    }

    QQmlEngine m_engine;
};

TEST_F(ContentViewsTest, StreamingShowsTheWholeTextThenSegments)
{
    const QString content = "Streamed \\(x^2\\) text ";
    auto view = create("LaTeXMarkdownView { width: 390; isStreaming: true }");
    ASSERT_TRUE(view);
    view->setProperty("content", content);
    // While streaming, the view shows the whole text unsegmented and stores nothing in the
    // process-wide cache.
    EXPECT_EQ(view->property("segmentCount").toInt(), 0);
    EXPECT_TRUE(texts(view.get()).contains("md:" + content));
    EXPECT_FALSE(MarkdownRenderCache::shared().get(MarkdownRenderCache::key(content)));
    // A height above 10 shows that the fallback text was actually laid out.
    EXPECT_GT(view->implicitHeight(), 10);

    view->setProperty("isStreaming", false);
    // One Markdown piece, the formula a placeholder inside it.
    EXPECT_EQ(view->property("segmentCount").toInt(), 1);
    // Ending the stream segments the text and caches it under the same key.
    EXPECT_TRUE(MarkdownRenderCache::shared().get(MarkdownRenderCache::key(content)));
    const QStringList shown = texts(view.get());
    EXPECT_FALSE(shown.contains("md:" + content));
    EXPECT_TRUE(shown.contains(QStringLiteral("md:Streamed \uE000 text ")));
}

TEST_F(ContentViewsTest, CitationsAreRewrittenInTheDocument)
{
    auto view = create("LaTeXMarkdownView { width: 390; content: 'see [1](#cite-1~https://www.example.org/a~T)' }");
    ASSERT_TRUE(view);
    // The document is built after creation, so the test waits until some item reports a build
    // before reading its text.
    ASSERT_TRUE(test::waitUntil([&] {
        for (QQuickItem* item : allItems(view.get())) {
            const QVariant doc = item->property("buildCount");
            if (doc.isValid() && doc.toInt() > 0)
                return true;
        }
        return false;
    }));
    bool found = false;
    for (QQuickItem* item : allItems(view.get())) {
        QString text;
        if (QMetaObject::invokeMethod(item, "getText", Q_RETURN_ARG(QString, text), Q_ARG(int, 0), Q_ARG(int, 1000)))
            found = found || text.contains("see example.org");
    }
    EXPECT_TRUE(found);
}

TEST_F(ContentViewsTest, TabularFormulaShowsTheNotice)
{
    auto view =
        create("LaTeXMarkdownView { width: 390; content: 'x \\\\[\\\\begin{tabular}{cc}a&b\\\\end{tabular}\\\\]' }");
    ASSERT_TRUE(view);
    EXPECT_TRUE(texts(view.get()).contains("LaTeX table not supported on iOS"));
}

TEST_F(ContentViewsTest, WideTablesScrollNarrowOnesDoNot)
{
    auto narrow = create("MarkdownTableView { width: 390; table: ({headers: ['a', 'b'], alignments: ['leading', "
                         "'trailing'], rows: [['1', '2']]}) }");
    ASSERT_TRUE(narrow);
    auto* narrowScroller = narrow->findChild<QQuickItem*>("tableScroller");
    ASSERT_TRUE(narrowScroller);
    // Two short columns fit in 390, so the table does not scroll.
    EXPECT_FALSE(narrowScroller->property("interactive").toBool());

    QByteArray headers, row;
    // Twelve long headings over one row of empty cells; the trailing comma is allowed in a JS
    // array.
    for (int i = 0; i < 12; ++i) {
        headers += "'heading number " + QByteArray::number(i) + "',";
        row += "'',";
    }
    auto wide = create("MarkdownTableView { width: 390; table: ({headers: [" + headers + "], alignments: [], rows: [[" +
                       row + "]]}) }");
    ASSERT_TRUE(wide);
    auto* wideScroller = wide->findChild<QQuickItem*>("tableScroller");
    ASSERT_TRUE(wideScroller);
    EXPECT_TRUE(wideScroller->property("interactive").toBool());
    // The content is wider than the 390 view, which is why the scroller turned interactive.
    EXPECT_GT(wideScroller->property("contentWidth").toReal(), 390);

    // Empty body cells keep the height of a line: header row + divider + body row.
    const qreal rowsHeight = wideScroller->height();
    // The bound works out to 2 * 26 = 52.
    EXPECT_GT(rowsHeight, 2 * (16 + 10));
}

}  // namespace
}  // namespace quorvel
