// The formula item and the QML views around it.
#include "math/MathFormulaItem.h"
#include "math/MathTypesetter.h"

#include "support/Wait.h"

#include <QFile>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Declared here rather than taken from a header; SetUpTestSuite calls it once for the suite, so
// MathView and LaTeXView can be created without loading the module's plugin.
void qml_register_types_Quorvel();

namespace quorvel {
namespace {

using Status = MathFormulaItem::Status;

// The item starts in Loading with no size. It gains its size only when the shared typesetter
// delivers a rendering, so the wait allows up to 30 s.
TEST(MathFormulaItem, BecomesReadyWithTheFormulasSize)
{
    MathFormulaItem item;
    item.setFontSize(20);
    item.setLatex(QStringLiteral(R"(\sqrt{x^2+1})"));
    EXPECT_EQ(item.status(), Status::Loading);
    EXPECT_EQ(item.implicitWidth(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return item.status() != Status::Loading; }, 30000));
    ASSERT_EQ(item.status(), Status::Ready);
    EXPECT_GT(item.implicitWidth(), 40);
    EXPECT_GT(item.implicitHeight(), 15);
    // Once the item is Ready, its implicit width is exactly the rendering's formula width, with no
    // padding added by the item itself.
    EXPECT_EQ(item.implicitWidth(), item.formulaWidth());
    EXPECT_GT(item.formulaAscent(), 0);

    // A new colour keeps the old image up while the new one is made.
    item.setTextColor(Qt::red);
    EXPECT_EQ(item.status(), Status::Ready);
    ASSERT_TRUE(MathTypesetter::shared().waitForIdle());
    EXPECT_EQ(item.rendering().image.pixelColor(item.rendering().image.rect().center()).blue(), 0);

    // Another formula does not: the old image would be wrong.
    item.setLatex(QStringLiteral(R"(\frac{1}{)"));
    // Changing the LaTeX clears the image and goes back to Loading at once. The unbalanced brace
    // then ends in Error, and the width drops back to zero.
    EXPECT_EQ(item.status(), Status::Loading);
    EXPECT_TRUE(item.rendering().image.isNull());
    ASSERT_TRUE(test::waitUntil([&] { return item.status() == Status::Error; }, 30000));
    EXPECT_EQ(item.implicitWidth(), 0);

    // An empty formula goes straight to Null, with no Loading phase and no wait.
    item.setLatex(QString());
    EXPECT_EQ(item.status(), Status::Null);
}

// The test links the module's library but not its plugin, whose only work is
// registering the types, done here directly. The engine is handed the
// module's qmldir without the plugin line, which it would otherwise insist on
// loading.
class ModuleWithoutPlugin : public QQmlAbstractUrlInterceptor {
public:
    // Copies the qmldir from resources into the temporary directory line by line, leaving out the
    // plugin, classname and linktarget lines. If either file fails to open, nothing is written.
    ModuleWithoutPlugin()
    {
        QFile original(QStringLiteral(":/qt/qml/Quorvel/qmldir"));
        QFile copy(m_dir.filePath(QStringLiteral("qmldir")));
        if (original.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly)) {
            for (const QByteArray& line : original.readAll().split('\n')) {
                if (!line.startsWith("plugin ") && !line.startsWith("classname ") && !line.startsWith("linktarget "))
                    copy.write(line + '\n');
            }
        }
    }

    QUrl intercept(const QUrl& url, DataType type) override
    {
        // Only the module's qmldir lookup is redirected. Every other URL passes through unchanged.
        if (type == QmldirFile && url.path() == QStringLiteral("/qt/qml/Quorvel/qmldir"))
            return QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("qmldir")));
        return url;
    }

private:
    // Holds the edited qmldir. A QTemporaryDir deletes its directory when it is destroyed, so the
    // copy lasts exactly as long as the interceptor.
    QTemporaryDir m_dir;
};

class MathQmlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qml_register_types_Quorvel(); }

    MathQmlTest()
    {
        // The qrc import path lets "import Quorvel" resolve under :/qt/qml/Quorvel. The
        // interceptor is installed before any component is created, so the module's first qmldir
        // lookup is already redirected.
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_engine.addUrlInterceptor(&m_interceptor);
    }

    std::unique_ptr<QQuickItem> create(const QByteArray& qml)
    {
        QQmlComponent component(&m_engine);
        // Every snippet gets the two imports prepended. The qrc URL gives the component a base
        // location inside the resources.
        component.setData("import QtQuick\nimport Quorvel\n" + qml, QUrl(QStringLiteral("qrc:/test/View.qml")));
        // The created root has no parent, so the unique_ptr owns it. On failure the pointer is
        // null, the expectation reports the component's errors, and callers then assert on it.
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
        EXPECT_TRUE(item) << component.errorString().toStdString();
        return item;
    }

    // Declared before m_engine, so it is destroyed after the engine that holds a pointer to it
    // through addUrlInterceptor.
    ModuleWithoutPlugin m_interceptor;
    QQmlEngine m_engine;
};

TEST_F(MathQmlTest, MathViewSizesItselfToTheFormulaAndSitsOnTheBaseline)
{
    auto view = create("MathView { latex: \"y^2\"; fontSize: 16 }");
    ASSERT_TRUE(view);
    // MathView's formula is typeset by the shared typesetter, so waiting for it to go idle means
    // the view's rendering has been delivered.
    ASSERT_TRUE(MathTypesetter::shared().waitForIdle());
    ASSERT_TRUE(view->property("ready").toBool());
    auto* formula = view->findChild<MathFormulaItem*>(QStringLiteral("mathFormula"));
    ASSERT_TRUE(formula);
    // The insets: 6 above and below, 2 at the sides.
    EXPECT_DOUBLE_EQ(view->implicitWidth(), formula->formulaWidth() + 4);
    EXPECT_DOUBLE_EQ(view->implicitHeight(), formula->formulaHeight() + 12);
    // The baseline sits at the top inset of 6 plus the formula's ascent above its own baseline.
    EXPECT_DOUBLE_EQ(view->baselineOffset(), 6 + formula->formulaAscent());
    EXPECT_LT(view->baselineOffset(), view->implicitHeight() - 6);  // y descends below it
}

TEST_F(MathQmlTest, AFormulaThatCannotBeTypesetShowsItsSource)
{
    // The C++ literal becomes the QML string "\\frac{a}{", which is the LaTeX \frac{a}{ with an
    // unclosed brace, so typesetting fails.
    auto view = create("MathView { latex: \"\\\\frac{a}{\" }");
    ASSERT_TRUE(view);
    ASSERT_TRUE(MathTypesetter::shared().waitForIdle());
    EXPECT_TRUE(view->property("failed").toBool());
    auto* source = view->findChild<QQuickItem*>(QStringLiteral("mathSource"));
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->isVisible());
    EXPECT_EQ(source->property("text").toString(), QStringLiteral(R"(\frac{a}{)"));
    // The source text is drawn fully opaque, and the view keeps more than 20 px of width, so a
    // failed formula still takes up room and can be read.
    EXPECT_DOUBLE_EQ(source->opacity(), 1.0);
    EXPECT_GT(view->implicitWidth(), 20);
}

TEST_F(MathQmlTest, LaTeXViewPadsDisplayFormulasAndScrollsWideOnes)
{
    // Three views: a display formula with room to spare, a display formula of 31 terms squeezed
    // into 100 px, and an inline formula in dark mode.
    auto narrow = create("LaTeXView { width: 300; isDisplay: true; latex: \"a+b\" }");
    auto wide =
        create("LaTeXView { width: 100; isDisplay: true; latex: \"" + QByteArray("x_1 + ").repeated(30) + "x\" }");
    auto inlined = create("LaTeXView { width: 300; latex: \"a+b\"; isDarkMode: true }");
    ASSERT_TRUE(narrow && wide && inlined);
    ASSERT_TRUE(MathTypesetter::shared().waitForIdle());
    // Lets events still queued for the views be handled before their sizes are read.
    QCoreApplication::processEvents();

    auto* scroller = narrow->findChild<QQuickItem*>(QStringLiteral("displayScroller"));
    ASSERT_TRUE(scroller);
    auto* math = narrow->findChild<MathFormulaItem*>(QStringLiteral("mathFormula"));
    ASSERT_TRUE(math);
    // Display formulas are drawn at 18 px in black at 80% opacity. The inline view below uses 16
    // px and white, because of isDarkMode.
    EXPECT_EQ(math->fontSize(), 18);
    EXPECT_EQ(math->textColor(), QColor::fromRgbF(0, 0, 0, 0.8f));
    // 8 above and below, then the view's own insets of 6.
    EXPECT_DOUBLE_EQ(narrow->implicitHeight(), math->formulaHeight() + 12 + 16);
    EXPECT_DOUBLE_EQ(scroller->width(), 300);

    auto* wideScroller = wide->findChild<QQuickItem*>(QStringLiteral("displayScroller"));
    ASSERT_TRUE(wideScroller);
    EXPECT_DOUBLE_EQ(wideScroller->width(), 100);
    // The scroller keeps the view's 100 px width while its content is wider than 300 px, so the
    // formula scrolls instead of being squeezed.
    EXPECT_GT(wideScroller->property("contentWidth").toReal(), 300);

    auto* inlineMath = inlined->findChild<MathFormulaItem*>(QStringLiteral("mathFormula"));
    ASSERT_TRUE(inlineMath);
    EXPECT_EQ(inlineMath->fontSize(), 16);
    EXPECT_EQ(inlineMath->textColor(), QColor(Qt::white));
    EXPECT_FALSE(inlineMath->isDisplay());
    // An inline formula gets 2 px above and 2 below, plus the view's insets of 6 top and bottom.
    // Its baseline therefore sits 2 + 6 px above the formula's ascent.
    EXPECT_DOUBLE_EQ(inlined->implicitHeight(), inlineMath->formulaHeight() + 12 + 4);
    EXPECT_DOUBLE_EQ(inlined->baselineOffset(), 2 + 6 + inlineMath->formulaAscent());
}

TEST_F(MathQmlTest, LaTeXTablesAreNotTypeset)
{
    auto view =
        create("LaTeXView { width: 300; isDisplay: true; latex: \"\\\\begin{tabular}{cc} a & b \\\\end{tabular}\" }");
    ASSERT_TRUE(view);
    // The tabular environment is flagged as unsupported right away, with no wait, and no formula
    // item is created for it at all.
    EXPECT_TRUE(view->property("isUnsupported").toBool());
    EXPECT_FALSE(view->findChild<MathFormulaItem*>());
}

}  // namespace
}  // namespace quorvel
