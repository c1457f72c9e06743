// Code blocks drawn apart from the text around them: how Markdown is cut
// into text pieces and code blocks (the outline), that the views drawing them
// leave the same gap below a code block as below any paragraph, and that a
// code block inside a list stays in the list.
#include "UiRegistration.h"
#include "common/LayoutSettler.h"
#include "content/ChunkListModel.h"
#include "markdown/MarkdownDocumentBuilder.h"
#include "markdown/MarkdownPieces.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel {
namespace {

using Piece = MarkdownDocumentBuilder::Piece;

// The outline as "text:..." and "code[language]@indent:..." lines, empty text
// pieces left out.
QStringList outlineOf(const QString& markdown)
{
    QStringList out;
    for (const Piece& piece : MarkdownDocumentBuilder::outline(markdown, MarkdownStyle())) {
        if (piece.kind == Piece::Kind::code)
            out << QStringLiteral("code[%1]@%2:%3").arg(piece.language).arg(piece.indent).arg(piece.code);
        else if (piece.hasContent)
            out << "text:" + piece.text;
    }
    return out;
}

TEST(CodeBlockOutline, CodeBlocksArePiecesOfTheirOwn)
{
    const qreal indent = MarkdownStyle().fontPixelSize * 1.5;
    const struct {
        const char* name;
        QString markdown;
        QStringList expected;
    } cases[] = {
        {"fence with a language",
         "Intro:\n\n```python\ndef f():\n    return 1\n```\n\nAfter.",
         {"text:Intro:", "code[python]@0:def f():\n    return 1", "text:After."}},
        {"fence without one, tildes", "~~~\nplain\n~~~\n", {"code[]@0:plain"}},
        {"info string beyond the language", "```js title=a.js\nx()\n```", {"code[js]@0:x()"}},
        {"indented code",
         "Text.\n\n    indented line\n    second\n\nMore.",
         {"text:Text.", "code[]@0:indented line\nsecond", "text:More."}},
        {"a fence never closed, still arriving", "Here:\n\n```sh\nls -l\ncd", {"text:Here:", "code[sh]@0:ls -l\ncd"}},
        {"a fence just opened", "```py", {"code[py]@0:"}},
        {"code inside a list keeps its place and the numbering goes on",
         "1. Install:\n   ```bash\n   pip install x\n   ```\n   Then restart.\n2. Run it.\n",
         {"text:Install:", QStringLiteral("code[bash]@%1:pip install x").arg(indent),
          "text:Then restart.\n2. Run it."}},
        {"an item opening with code keeps its marker",
         "- ```\n  a\n  ```\n- b\n",
         {"text:", "code[]@" + QString::number(indent) + ":a", "text:b"}},
        {"code in a quote", "> ```\n> q\n> ```\n", {QStringLiteral("code[]@%1:q").arg(indent)}},
        {"no code: one piece", "Just *text*,\n\n- and\n- a list", {"text:Just text,\nand\na list"}},
        {"a code span is not a block", "Use `x` here.", {"text:Use x here."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outlineOf(c.markdown), c.expected);
        // What a view draws for it: one whole document without code blocks.
        const QList<MarkdownPieceRow> rows = MarkdownPieces::rowsOf(c.markdown, 16);
        const bool hasCode = c.expected.join(u'\n').contains("code[");
        EXPECT_EQ(rows.size() == 1 && rows[0].piece == -1, !hasCode);
        EXPECT_TRUE(MarkdownDocumentBuilder::mayHaveCode(c.markdown) || !hasCode);
    }
}

// Odd input (lone surrogates, NUL, deep nesting, fences everywhere) is cut
// and built piece by piece without harm.
TEST(CodeBlockOutline, OddInputIsCutAndBuiltWithoutHarm)
{
    const QString odd = QString("a") + QChar(0xD800) + QChar(0) + "b\n\n" + QString("> ").repeated(500) +
                        "```\ndeep\n\n" + QString("- ").repeated(300) + "```x\n" + QString("```\n").repeated(50) +
                        "\t\ttab\n~~~~\n";
    const QList<Piece> pieces = MarkdownDocumentBuilder::outline(odd, MarkdownStyle());
    ASSERT_FALSE(pieces.isEmpty());
    for (const Piece& piece : pieces) {
        QTextDocument doc;
        MarkdownDocumentBuilder::build(doc, odd, MarkdownStyle(), nullptr, piece.number);
        if (piece.kind == Piece::Kind::text && !piece.hasContent) {
            EXPECT_TRUE(doc.toPlainText().trimmed().isEmpty()) << piece.number;
        }
    }
    // Each piece is built from a parse of the whole text: a text of very many
    // code blocks is drawn whole instead.
    const QString fences = QStringLiteral("```\nx\n```\n\n").repeated(MarkdownPieces::kMaxCodeBlocks + 1);
    const QList<MarkdownPieceRow> rows = MarkdownPieces::rowsOf(fences, 16);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].piece, -1);
}

// Each text piece's document holds what the outline says it holds, so find's
// counts and the views' marks agree.
TEST(CodeBlockOutline, EachTextPieceIsBuiltAsTheOutlineSays)
{
    const QString markdown = "# Title\n\n3. three\n4. four\n   ```c\n   int x;\n   ```\n5. five [a](https://a.org)\n\n"
                             "| h | i |\n|---|---|\n| 1 | 2 |\n\n    indented\n\n> done";
    const QList<Piece> pieces = MarkdownDocumentBuilder::outline(markdown, MarkdownStyle());
    ASSERT_EQ(pieces.size(), 5);
    for (const Piece& piece : pieces) {
        if (piece.kind != Piece::Kind::text)
            continue;
        SCOPED_TRACE(piece.number);
        QTextDocument doc;
        MarkdownDocumentBuilder::build(doc, markdown, MarkdownStyle(), nullptr, piece.number);
        QString shown = doc.toPlainText();
        // A table's cells are blocks of the document, apart in the outline by tabs.
        shown.replace(QChar(0xFDD0), u'\n').replace(QChar(0xFDD1), u'\n');
        QString outlined = piece.text;
        outlined.replace(u'\t', u'\n');
        EXPECT_EQ(shown.split(u'\n', Qt::SkipEmptyParts), outlined.split(u'\n', Qt::SkipEmptyParts));
    }
    // The list goes on counting after its code block: "5." is drawn as text.
    EXPECT_TRUE(pieces[2].text.startsWith("5. five a"));
}

// Code blocks never join a long answer's frozen groups: like tables, they
// keep rows of their own, and runs of other blocks are split around them.
TEST(CodeBlockOutline, CodeBlocksKeepTheirOwnRowsInALongAnswer)
{
    ChunkListModel model;
    QVariantList chunks;
    for (int i = 0; i < 120; ++i) {
        const bool code = i % 30 == 15;
        chunks << QVariantMap{{"id", QStringLiteral("c%1").arg(i)},
                              {"type", code ? "codeBlock" : "paragraph"},
                              {"language", ""},
                              {"content", code ? QStringLiteral("```\nx\n```") : QString(200, QChar('a' + i % 26))},
                              {"isComplete", true}};
    }
    model.setChunks(chunks);
    int groups = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString content = model.data(model.index(row), ChunkListModel::ContentRole).toString();
        const bool isGroup = model.data(model.index(row), ChunkListModel::IdRole).toString().startsWith("group_");
        groups += isGroup;
        EXPECT_TRUE(!isGroup || !content.contains("```")) << row;
    }
    EXPECT_GT(groups, 0);
}

class CodeBlockViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    CodeBlockViewTest() { m_engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }

    std::unique_ptr<QQuickItem> create(const QByteArray& qml, const QVariantMap& properties)
    {
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Quorvel\n" + qml, QUrl(QStringLiteral("qrc:/test/View.qml")));
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
        EXPECT_TRUE(item) << component.errorString().toStdString();
        if (item)
            LayoutSettler::settle(item.get());
        return item;
    }

    struct Box {
        qreal top = 0;
        qreal bottom = 0;
        bool isCode = false;
    };

    // The shown blocks below root, top to bottom, in root's coordinates: a
    // text block from its first line's top to its last line's text (not the
    // room its line leaves below), a code block as its box.
    static QList<Box> boxes(QQuickItem* root, QQuickItem* item)
    {
        QList<Box> out;
        if (!item->isVisible())
            return out;
        if (item->property("wraps").isValid()) {
            const QPointF top = item->mapToItem(root, QPointF(0, 0));
            QQuickItem* box = item;
            for (QQuickItem* child : item->childItems())
                if (child->inherits("QQuickRectangle"))
                    box = child;
            out.append({top.y() + box->y(), top.y() + box->y() + box->height(), true});
            return out;
        }
        if (item->property("piece").isValid() && item->property("findMatchCount").isValid()) {
            QTextDocument* doc = item->property("textDocument").value<QQuickTextDocument*>()->textDocument();
            for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
                QTextLayout* layout = block.layout();
                if (!layout || layout->lineCount() == 0 || block.text().trimmed().isEmpty())
                    continue;
                const QTextLine first = layout->lineAt(0);
                const QTextLine last = layout->lineAt(layout->lineCount() - 1);
                const qreal y = item->mapToItem(root, QPointF(0, 0)).y() + layout->position().y();
                out.append({y + first.y(), y + last.y() + last.height(), false});
            }
            return out;
        }
        for (QQuickItem* child : item->childItems())
            out += boxes(root, child);
        return out;
    }

    QQmlEngine m_engine;
};

// The gap below a code block is the gap below a paragraph, and so is the gap
// above it: in an answer drawn whole and in one drawn block by block.
TEST_F(CodeBlockViewTest, GapsAroundCodeBlocksAreTheGapsBetweenParagraphs)
{
    const QStringList blocks = {"First paragraph.", "Second paragraph.",     "```python\nprint(1)\n```",
                                "Third paragraph.", "```\nplain\ncode\n```", "```\nagain\n```",
                                "Last paragraph."};
    QVariantList chunks;
    for (int i = 0; i < blocks.size(); ++i)
        chunks << QVariantMap{{"id", QStringLiteral("c%1").arg(i)},
                              {"type", blocks[i].startsWith("```") ? "codeBlock" : "paragraph"},
                              {"language", ""},
                              {"content", (i ? "\n\n" : "") + blocks[i]},
                              {"isComplete", true}};
    const struct {
        const char* name;
        QByteArray qml;
        QVariantMap properties;
    } views[] = {
        {"whole", "LaTeXMarkdownView { width: 390 }", {{"content", blocks.join("\n\n")}}},
        {"block by block", "ChunkedContentView { width: 390 }", {{"chunks", chunks}}},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(view.name);
        auto root = create(view.qml, view.properties);
        ASSERT_TRUE(root);
        const QList<Box> shown = boxes(root.get(), root.get());
        ASSERT_EQ(shown.size(), blocks.size());
        const qreal paragraphGap = shown[1].top - shown[0].bottom;
        EXPECT_GT(paragraphGap, 12);
        for (int i = 1; i < shown.size(); ++i) {
            SCOPED_TRACE(blocks[i - 1].toStdString() + " | " + blocks[i].toStdString());
            EXPECT_NEAR(shown[i].top - shown[i - 1].bottom, paragraphGap, 0.51);
        }
    }
}

}  // namespace
}  // namespace quorvel
