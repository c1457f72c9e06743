// Drawing an answer in the message views: one build reaches the TextEdit as one
// change and is laid out only at the view's width, however long the answer.
// A build made of one change per run froze the window on long answers.
#include "markdown/MarkdownDocumentBuilder.h"

#include <QAbstractTextDocumentLayout>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel {
namespace {

// Headings, paragraphs with spans, lists and (when asked) code blocks: every
// kind of run the builder writes.
QString answer(int paragraphs, bool withCode = false)
{
    QString out;
    for (int i = 0; i < paragraphs; ++i) {
        if (i % 10 == 0)
            out += QStringLiteral("## Part %1\n\n").arg(i / 10 + 1);
        out += QStringLiteral("Paragraph %1 has **strong**, *em* and `code` runs, and a [link](https://a.org/%1).\n\n")
                   .arg(i);
        if (i % 3 == 0)
            out += QStringLiteral("- first point\n- second point\n  1. nested\n\n");
        if (withCode && i % 7 == 0)
            out += QStringLiteral("```cpp\nint f(int x) { return x * %1; }  // twice\n```\n\n").arg(i);
    }
    return out;
}

class MarkdownViewLayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    MarkdownViewLayoutTest() { m_engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }

    std::unique_ptr<QQuickItem> create(const QByteArray& qml)
    {
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Quorvel\n" + qml, QUrl(QStringLiteral("qrc:/test/View.qml")));
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
        EXPECT_TRUE(item) << component.errorString().toStdString();
        return item;
    }

    // The TextEdit of a MarkdownBlock somewhere below root.
    static QQuickItem* markdownEdit(QQuickItem* root)
    {
        const QList<QQuickItem*> all = markdownEdits(root);
        return all.isEmpty() ? nullptr : all.first();
    }

    // The Markdown text views below root, in order, and the code block views.
    static QList<QQuickItem*> markdownEdits(QQuickItem* root, const char* marker = "piece")
    {
        QList<QQuickItem*> out;
        for (QQuickItem* child : root->childItems()) {
            if (child->property(marker).isValid() && child->property("findMatchCount").isValid()) {
                out << child;
                continue;
            }
            out << markdownEdits(child, marker);
        }
        return out;
    }

    QQmlEngine m_engine;
};

struct ViewCase {
    const char* name;
    QByteArray qml;
    const char* textProperty;
    CodeHighlighter::Theme theme;
};

TEST_F(MarkdownViewLayoutTest, OneBuildIsOneChangeLaidOutOnceAtTheViewWidth)
{
    const ViewCase views[] = {
        {"streaming answer", "LaTeXMarkdownView { width: 390; isStreaming: true }", "content",
         CodeHighlighter::Theme::plain},
        {"final Markdown segment", "SegmentView { width: 390; kind: 'markdown' }", "text",
         CodeHighlighter::Theme::standard},
    };
    for (const ViewCase& view : views) {
        for (const int paragraphs : {12, 240}) {
            SCOPED_TRACE(std::string(view.name) + ", " + std::to_string(paragraphs) + " paragraphs");
            auto root = create(view.qml);
            ASSERT_TRUE(root);
            QQuickItem* edit = markdownEdit(root.get());
            ASSERT_TRUE(edit);
            auto* quickDocument = edit->property("textDocument").value<QQuickTextDocument*>();
            ASSERT_TRUE(quickDocument);
            QTextDocument* doc = quickDocument->textDocument();

            QSignalSpy contentsChanged(doc, &QTextDocument::contentsChanged);
            QSignalSpy textChanged(edit, SIGNAL(textChanged()));
            QList<qreal> layoutWidths;
            QObject context;
            QObject::connect(doc->documentLayout(), &QAbstractTextDocumentLayout::update, &context,
                             [&] { layoutWidths << doc->textWidth(); });

            const QString markdown = answer(paragraphs);
            root->setProperty(view.textProperty, markdown);

            EXPECT_EQ(contentsChanged.size(), 1);
            EXPECT_EQ(textChanged.size(), 1);
            EXPECT_LE(layoutWidths.size(), 2);
            EXPECT_EQ(layoutWidths.count(390), layoutWidths.size()) << "laid out at another width";

            // What is shown is what the builder writes, laid out at that width.
            QTextDocument reference;
            reference.setDefaultTextOption(doc->defaultTextOption());
            reference.setDocumentMargin(doc->documentMargin());
            reference.setTextWidth(390);
            MarkdownStyle style;
            style.codeTheme = view.theme;
            MarkdownDocumentBuilder::build(reference, markdown, style);
            EXPECT_EQ(doc->toPlainText(), reference.toPlainText());
            EXPECT_EQ(doc->blockCount(), reference.blockCount());
            EXPECT_EQ(doc->toHtml(), reference.toHtml());
            EXPECT_DOUBLE_EQ(edit->implicitHeight(), reference.size().height());
        }
    }
}

// Code blocks are views of their own; the text between them is built piece
// by piece, each piece once, at the view's width, as the builder writes it.
TEST_F(MarkdownViewLayoutTest, TextAroundCodeBlocksIsBuiltPieceByPieceOnceEachAtTheViewWidth)
{
    const QString markdown = answer(24, true);
    auto root = create("SegmentView { width: 390; kind: 'markdown' }");
    ASSERT_TRUE(root);
    root->setProperty("text", markdown);
    const QList<QQuickItem*> edits = markdownEdits(root.get());
    const QList<QQuickItem*> codeViews = markdownEdits(root.get(), "wraps");
    EXPECT_EQ(codeViews.size(), markdown.count("```") / 2);
    ASSERT_EQ(edits.size(), codeViews.size() + 1);
    for (qsizetype i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE("piece " + std::to_string(2 * i));
        QQuickItem* edit = edits[i];
        EXPECT_EQ(edit->property("piece").toInt(), 2 * i);
        EXPECT_EQ(edit->property("buildCount").toInt(), 1);
        QTextDocument* doc = edit->property("textDocument").value<QQuickTextDocument*>()->textDocument();
        EXPECT_EQ(doc->textWidth(), 390);
        QTextDocument reference;
        reference.setDefaultTextOption(doc->defaultTextOption());
        reference.setDocumentMargin(doc->documentMargin());
        reference.setTextWidth(390);
        MarkdownDocumentBuilder::build(reference, markdown, MarkdownStyle(), nullptr, int(2 * i));
        EXPECT_EQ(doc->toHtml(), reference.toHtml());
        EXPECT_DOUBLE_EQ(edit->implicitHeight(), reference.size().height());
    }
}

// Right-to-left text in the views as the user's bubble and the answers show
// it: each paragraph and item starts from the side its own text starts
// from, whichever direction the text as a whole has (a text opening in
// Arabic made the TextEdit swap its sides, sending English lines right and
// Arabic ones left).
TEST_F(MarkdownViewLayoutTest, EachParagraphStartsFromItsOwnTextsSide)
{
    const QString arabic = QStringLiteral("هذه فقرة عربية");
    const QString hebrew = QStringLiteral("פריט בעברית");
    const QString chinese = QStringLiteral("中文项目");
    const QString english = QStringLiteral("English line");
    const QString list = QStringLiteral("- ") + hebrew + QStringLiteral("\n- ") + chinese + QStringLiteral("\n- ") +
                         english + QStringLiteral("\n\n");
    const struct {
        const char* name;
        QString markdown;
    } texts[] = {
        {"opening in Arabic", arabic + QStringLiteral("\n\n") + english + QStringLiteral("\n\n") + list},
        {"opening in English", english + QStringLiteral("\n\n") + arabic + QStringLiteral("\n\n") + list},
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.name);
        auto root = create("MarkdownView { width: 600 }");
        ASSERT_TRUE(root);
        root->setProperty("markdown", text.markdown);
        QQuickItem* edit = markdownEdit(root.get());
        ASSERT_TRUE(edit);
        QTextDocument* doc = edit->property("textDocument").value<QQuickTextDocument*>()->textDocument();
        doc->size();  // laid out
        for (const QString& line : {arabic, hebrew, chinese, english}) {
            const QTextBlock block = doc->find(line).block();
            ASSERT_TRUE(block.isValid()) << line.toStdString();
            const qreal left = block.layout()->lineAt(0).naturalTextRect().left();
            if (line.isRightToLeft())
                EXPECT_GT(left, 300) << line.toStdString();
            else
                EXPECT_LT(left, 100) << line.toStdString();
        }
    }
}

}  // namespace
}  // namespace quorvel
