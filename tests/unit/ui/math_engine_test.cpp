// The MathJax engine on its own, synchronously on the test thread: what SVG
// comes back for good formulas, and that bad ones fail cleanly and quickly.
#include "math/MathEngine.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel {
namespace {

// One engine serves the whole suite. It is loaded once in SetUpTestSuite, and a failed load is
// reported there with its loadError text.
class MathEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_engine = new MathEngine;
        ASSERT_TRUE(s_engine->load()) << s_engine->loadError().toStdString();
    }
    static void TearDownTestSuite()
    {
        // Clearing the pointer leaves engine() unusable outside the suite's lifetime.
        delete s_engine;
        s_engine = nullptr;
    }
    static MathEngine& engine() { return *s_engine; }

    static MathEngine* s_engine;
};

MathEngine* MathEngineTest::s_engine = nullptr;

// Counts occurrences of a substring, used to require exactly one "<svg": a single flat element
// with no nested ones.
int countOf(const QByteArray& text, const char* needle)
{
    return int(text.count(needle));
}

// Every formula must typeset to one SVG with sizes inside loose bounds. It must also contain
// "currentColor", so parts without a colour of their own follow the text colour, even in the
// \color case.
TEST_F(MathEngineTest, TypesetsTheSupportedPackagesToOneFlatSvg)
{
    struct Case {
        const char* latex;
        bool display;
    };
    const Case cases[] = {
        {R"(x^2 + y^2 = z^2)", false},
        {R"(\frac{a}{b} + \sqrt{2})", true},
        {R"(\int_0^1 f(x)\,dx)", true},
        {R"(\text{für alle } x \in \mathbb{R})", false},
        {R"(\boldsymbol{\alpha} + \cancel{x})", false},
        {R"(\color{red}{y} + \textcolor{blue}{z})", false},
        {R"(a \coloneqq b)", false},
        {R"(\newcommand{\R}{\mathbb{R}} f: \R \to \R)", false},
        {R"(\begin{aligned} a &= b \\ c &= d \end{aligned})", true},
        // Stretched delimiters, braces and tags, which MathJax draws with
        // nested <svg> elements unless fixed up.
        {R"(\begin{bmatrix} 1 & 2 & 3 \\ 4 & 5 & 6 \\ 7 & 8 & 9 \\ 1 & 2 & 3 \\ 4 & 5 & 6 \end{bmatrix})", true},
        {R"(\left\{ \begin{array}{l} a \\ b \\ c \\ d \\ e \end{array} \right.)", true},
        {R"(\overbrace{a + b + c + d + e + f}^{n})", true},
        {R"(\overrightarrow{ABCDEFGH})", false},
        {R"(E = mc^2 \tag{1})", true},
        {R"(\begin{align} a &= b \tag{2.1} \\ c &= d \end{align})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latex);
        const MathSvg svg = engine().typeset(QString::fromUtf8(c.latex), c.display);
        ASSERT_FALSE(svg.failed()) << svg.error.toStdString();
        EXPECT_TRUE(svg.svg.startsWith("<svg "));
        EXPECT_EQ(countOf(svg.svg, "<svg"), 1);
        EXPECT_GT(svg.width, 0.5);
        EXPECT_LT(svg.width, 30);
        EXPECT_GT(svg.height, 0.3);
        EXPECT_GE(svg.depth, -0.1);
        EXPECT_TRUE(svg.svg.contains("currentColor"));
    }
}

// The same sum typeset both ways. Display mode must be more than 1.3 times taller (height plus
// depth).
TEST_F(MathEngineTest, DisplayModeSetsLimitsAndLargeOperators)
{
    const QString sum = QStringLiteral(R"(\sum_{i=1}^{n} i^2)");
    const MathSvg display = engine().typeset(sum, true);
    const MathSvg inlined = engine().typeset(sum, false);
    ASSERT_FALSE(display.failed());
    ASSERT_FALSE(inlined.failed());
    EXPECT_GT(display.height + display.depth, 1.3 * (inlined.height + inlined.depth));
    EXPECT_LT(display.width, inlined.width);  // limits above and below, not beside
}

// depth is how far the formula reaches below the baseline: near zero for "x", more for "y" and for
// a fraction.
TEST_F(MathEngineTest, BaselineComesFromTheReportedDepth)
{
    const MathSvg x = engine().typeset(QStringLiteral("x"), false);
    const MathSvg y = engine().typeset(QStringLiteral("y"), false);
    const MathSvg frac = engine().typeset(QStringLiteral(R"(\frac{1}{2})"), false);
    ASSERT_FALSE(x.failed() || y.failed() || frac.failed());
    EXPECT_NEAR(x.depth, 0, 0.05);
    EXPECT_GT(y.depth, 0.15);  // the descender
    EXPECT_GT(frac.depth, 0.2);
    EXPECT_GT(frac.height, x.height);
}

// Every case, including self-expanding macros and environments and a 2 MB input (2 * 1024 * 1024
// characters), must end in failure with a non-empty error rather than an image.
TEST_F(MathEngineTest, BadInputFailsWithAnErrorInsteadOfDrawingIt)
{
    struct Case {
        const char* name;
        QString latex;
    };
    const Case cases[] = {
        {"unclosed brace", QStringLiteral(R"(\frac{a}{b)")},
        {"unclosed delimiter", QStringLiteral(R"(\left( \frac{a}{b})")},
        {"stray close", QStringLiteral(R"(a \right) b)")},
        {"unknown command", QStringLiteral(R"(\notacommand x)")},
        {"unknown environment", QStringLiteral(R"(\begin{nosuchenv} x \end{nosuchenv})")},
        {"def loop", QStringLiteral(R"(\def\a{\a}\a)")},
        {"growing def loop", QStringLiteral(R"(\def\a{\a\a}\a)")},
        {"newcommand loop", QStringLiteral(R"(\newcommand{\b}{x\b}\b)")},
        {"environment loop", QStringLiteral(R"(\newenvironment{e}{\begin{e}}{\end{e}}\begin{e}\end{e})")},
        {"2 MB formula", QString(2 * 1024 * 1024, QLatin1Char('x'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MathSvg svg = engine().typeset(c.latex, true);
        EXPECT_TRUE(svg.failed());
        EXPECT_FALSE(svg.error.isEmpty());
    }
    // The engine is still good afterwards.
    EXPECT_FALSE(engine().typeset(QStringLiteral("a+b"), false).failed());
}

// 8000 nested braces, 1500 nested fractions, invalid UTF-8 and a lone surrogate must each either
// fail or yield an SVG, never crash.
TEST_F(MathEngineTest, DeepNestingAndBrokenTextEndWithoutCrashing)
{
    const QString nested = QString(8000, QLatin1Char('{')) + QStringLiteral("x") + QString(8000, QLatin1Char('}'));
    const QString fractions =
        QStringLiteral(R"(\frac{1}{)").repeated(1500) + QStringLiteral("x") + QStringLiteral("}").repeated(1500);
    const QString invalidUtf8 = QString::fromUtf8("x + \xff\xfe\xc3 + \xed\xa0\x80 y");
    QString loneSurrogate = QStringLiteral("\\text{a b}");
    // "\text{a b}" has 'a' at index 6, so inserting at 7 puts the surrogate inside the \text
    // argument, right after "a".
    loneSurrogate.insert(7, QChar(0xd800));

    for (const QString& latex : {nested, fractions, invalidUtf8, loneSurrogate}) {
        const MathSvg svg = engine().typeset(latex, false);
        EXPECT_TRUE(svg.failed() || svg.svg.startsWith("<svg "));
    }
    EXPECT_FALSE(engine().typeset(QStringLiteral("a+b"), false).failed());
}

TEST_F(MathEngineTest, AFormulaPastTheTimeLimitIsAbandonedAndTheEngineRecovers)
{
    const QString heavy =
        QStringLiteral(R"(\text{ab} \frac{x^{2}}{\sqrt{y_{1}}} + )").repeated(100) + QStringLiteral("z");
    // A 1 ms limit on a long formula must give up with exactly this error text.
    const MathSvg abandoned = engine().typeset(heavy, true, std::chrono::milliseconds(1));
    ASSERT_TRUE(abandoned.failed());
    EXPECT_EQ(abandoned.error, QStringLiteral("time limit exceeded"));

    // The next call, with no limit passed, must work, so an abandoned run does not break the
    // engine.
    const MathSvg next = engine().typeset(QStringLiteral(R"(\text{ok} + 1)"), false);
    EXPECT_FALSE(next.failed()) << next.error.toStdString();
    // Given time, the same formula is fine: it was the limit, not the formula.
    EXPECT_FALSE(engine().typeset(heavy, true, std::chrono::seconds(20)).failed());
}

TEST(MathEngine, AMissingScriptIsALoadErrorNotACrash)
{
    // A resource path with no script behind it: load() returns false, and typeset() then fails
    // with an error instead of crashing.
    MathEngine engine(QStringLiteral(":/no/such/script.js"));
    EXPECT_FALSE(engine.load());
    const MathSvg svg = engine.typeset(QStringLiteral("x"), false);
    EXPECT_TRUE(svg.failed());
    EXPECT_FALSE(svg.error.isEmpty());
}

}  // namespace
}  // namespace quorvel
