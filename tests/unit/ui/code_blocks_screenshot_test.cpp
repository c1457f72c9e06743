// A code-heavy conversation drawn by the real message views offscreen, at
// phone and desktop width in both looks, for people to look at: the pictures
// go to screenshots/ in the build folder. The test checks they are made and
// that every code block got its header.
#include "common/LayoutSettler.h"
#include "models/ContentChunk.h"
#include "streaming/StreamingMarkdownChunker.h"
#include "support/FakeClock.h"
#include "support/Wait.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quorvel {
namespace {

// The question holds one fenced block; with the four blocks in kAnswer this makes the five code
// views the test expects to find.
const QString kQuestion =
    QStringLiteral("Why does this fail?\n\n```js\nconst x = await fetch(url).then(r => r.json())\n```");

// A labelled fence, a fence inside a numbered list item, an unlabelled fence and an indented
// block, with lines too long for 390 pixels. The indented block comes last, so it is the one the
// test switches to wrapping.
const QString kAnswer = QStringLiteral(
    "The promise is awaited, but `fetch` rejects only on network errors. Check the status first:\n\n"
    "```javascript\nconst response = await fetch(url, { headers: { Accept: \"application/json\" } });\n"
    "if (!response.ok) throw new Error(`HTTP ${response.status} ${response.statusText} while loading ${url}`);\n"
    "const data = await response.json(); // 42\n```\n\n"
    "Then, to try it:\n\n"
    "1. Install the tools:\n   ```bash\n   npm install --save-dev node-fetch@3 && npx tsc --init --strict\n   ```\n"
    "2. Run the script with a long line of arguments that will not fit on a phone screen at all.\n\n"
    "A plain block without a language:\n\n"
    "```\nGET /api/items?page=2&limit=50 HTTP/1.1\nHost: example.org\n```\n\n"
    "And an indented one, wrapped:\n\n"
    "    for (let i = 0; i < items.length; ++i) { console.log(i, items[i].name, items[i].price * quantity); }\n\n"
    "That is all.");

// Feeds the text one character at a time, so the chunks come from the same incremental path a
// streamed answer takes. finalize() closes whatever block is still open before the chunks are
// read.
QList<ContentChunk> chunked(const QString& text)
{
    // The chunker takes a clock; a fake one keeps its result independent of real time.
    test::FakeClock clock;
    StreamingMarkdownChunker chunker(clock);
    // A character at a time, as an answer arrives.
    for (const QChar c : text)
        chunker.appendToken(QString(c));
    chunker.finalize();
    return chunker.getAllChunks();
}

// Depth-first search for code views, recognised by having both a "wraps" and a "findMatchCount"
// property. A match is returned alone without looking at its children, so nothing inside it is
// counted again, and the result follows childItems order.
QList<QQuickItem*> codeViews(QQuickItem* item)
{
    QList<QQuickItem*> out;
    if (item->property("wraps").isValid() && item->property("findMatchCount").isValid())
        return {item};
    for (QQuickItem* child : item->childItems())
        out += codeViews(child);
    return out;
}

TEST(CodeBlocksScreenshot, ACodeHeavyConversationInBothLooksAtTwoWidths)
{
    // The style is set before any QML is created, so the controls look the same whatever style the
    // platform would choose.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // screenshots/ sits beside the folder holding the test binary; mkpath creates it when missing
    // and leaves it alone when present.
    const QDir out(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    QDir().mkpath(out.path());
    // Four runs: light and dark, each at 390 (phone) and 1000 (desktop) pixels.
    for (const bool dark : {false, true}) {
        for (const int width : {390, 1000}) {
            SCOPED_TRACE(std::string(dark ? "dark" : "light") + " " + std::to_string(width));
            // A fresh engine and component each run, so nothing from one look or width carries
            // into the next.
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            QQmlComponent component(&engine);
            // The rectangle is its column's height plus 16 pixels above and below, and the column
            // is centred and capped at 900 wide, so the 1000 run has side margins. The answer view
            // gets both the raw text and the precomputed chunks.
            component.setData(
                "import QtQuick\nimport Quorvel\n"
                "Rectangle {\n"
                "  property bool dark\n property string question\n property string answer\n"
                "  property var chunks\n"
                "  color: Theme.chatBackground(dark)\n  height: column.height + 32\n"
                "  Column { id: column; y: 16; x: (parent.width - width) / 2;\n"
                "    width: Math.min(parent.width - 16, 900); spacing: 16\n"
                "    MessageView { width: parent.width; role: 'user'; content: question; isDarkMode: dark }\n"
                "    MessageView { width: parent.width; role: 'assistant'; content: answer;\n"
                "                  contentChunks: chunks; isDarkMode: dark; messageIndex: 1; isLastMessage: true }\n"
                "  }\n}\n",
                QUrl(QStringLiteral("qrc:/test/Shot.qml")));
            // Properties are given at creation, so the first layout already sees the real content.
            std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(
                component.createWithInitialProperties({{"dark", dark},
                                                       {"question", kQuestion},
                                                       {"answer", kAnswer},
                                                       {"chunks", QVariant::fromValue(chunked(kAnswer))}})));
            // On a QML error the root is null and the component's error text is printed.
            ASSERT_TRUE(root) << component.errorString().toStdString();
            QQuickWindow window;
            // The 2000 height serves only the first layout; after settling, the window is resized
            // to the root's real height.
            window.resize(width, 2000);
            root->setParentItem(window.contentItem());
            root->setWidth(width);
            LayoutSettler::settle(root.get());
            const QList<QQuickItem*> blocks = codeViews(root.get());
            // One code view in the question and four in the answer.
            ASSERT_EQ(blocks.size(), 5);
            // The last block shown wrapped, the others scrolling.
            blocks.last()->setProperty("wraps", true);
            // root->height() is column.height + 32 from the scene, so the picture holds exactly
            // the conversation.
            window.resize(width, int(root->height()));
            window.show();
            // The condition is never true, so this waits out its whole timeout of 300 and gives
            // the window time to draw before the grab.
            test::waitUntil([] { return false; }, 300);
            const QImage picture = window.grabWindow();
            ASSERT_FALSE(picture.isNull());
            // Widths below 700 are called "phone": 390 in the dark look gives
            // code-blocks-dark-phone.png and 1000 gives code-blocks-dark-desktop.png. A failed
            // save fails the test but the loop goes on.
            EXPECT_TRUE(picture.save(out.filePath(QStringLiteral("code-blocks-%1-%2.png")
                                                      .arg(dark ? "dark" : "light")
                                                      .arg(width < 700 ? "phone" : "desktop"))));
            // findChild searches all QObject descendants, so the button may sit at any depth
            // inside the code view.
            for (QQuickItem* block : blocks)
                EXPECT_TRUE(block->findChild<QQuickItem*>("copyCodeButton"));
        }
    }
}

}  // namespace
}  // namespace quorvel
