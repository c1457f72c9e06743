// Formulas drawn into images, and the typesetter that does it on its worker
// thread with a bounded cache.
#include "math/MathEngine.h"
#include "math/MathSvgRenderer.h"
#include "math/MathTypesetter.h"

#include "support/Wait.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <optional>

namespace quorvel {
namespace {

bool inked(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) > 96;
}

// The share of pixels with ink in column x, or in row y.
double columnCoverage(const QImage& image, int x)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        n += inked(image, x, y);
    return double(n) / image.height();
}

double rowCoverage(const QImage& image, int y)
{
    int n = 0;
    for (int x = 0; x < image.width(); ++x)
        n += inked(image, x, y);
    return double(n) / image.width();
}

class MathRenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_engine = new MathEngine; }
    static void TearDownTestSuite()
    {
        delete s_engine;
        s_engine = nullptr;
    }

    static MathRendering draw(const char* latex, bool display, qreal fontSize = 20, const QColor& color = Qt::black)
    {
        const MathSvg svg = s_engine->typeset(QString::fromUtf8(latex), display);
        EXPECT_FALSE(svg.failed()) << latex << ": " << svg.error.toStdString();
        return MathSvgRenderer::render(svg, fontSize, color, 1.0);
    }

    static MathEngine* s_engine;
};

MathEngine* MathRenderTest::s_engine = nullptr;

TEST_F(MathRenderTest, DrawsFormulasAtTheirTypesetSize)
{
    const MathRendering small = draw("x^2 + 1", false, 16);
    const MathRendering large = draw("x^2 + 1", false, 32);
    ASSERT_FALSE(small.failed());
    ASSERT_FALSE(large.failed());
    EXPECT_NEAR(large.size.width(), 2 * small.size.width(), 0.01);
    EXPECT_NEAR(large.size.height(), 2 * small.size.height(), 0.01);
    // About 3 em wide and 1 em high at 16 px.
    EXPECT_GT(small.size.width(), 30);
    EXPECT_LT(small.size.width(), 80);
    EXPECT_GT(small.size.height(), 10);
    EXPECT_LT(small.size.height(), 30);
    EXPECT_GT(small.ascent, 0.5 * small.size.height());
    EXPECT_LE(small.ascent, small.size.height());

    int inkedPixels = 0;
    for (int y = 0; y < small.image.height(); ++y)
        for (int x = 0; x < small.image.width(); ++x)
            inkedPixels += inked(small.image, x, y);
    EXPECT_GT(inkedPixels, 40);
}

TEST_F(MathRenderTest, TheColourAndItsOpacityApplyToEveryGlyph)
{
    // A solid square glyph, so the middle pixel is all ink.
    const QColor color(200, 30, 60, 204);
    const MathRendering square = draw(R"(\blacksquare)", false, 60, color);
    ASSERT_FALSE(square.failed());
    const QColor middle = square.image.pixelColor(square.image.width() / 2, square.image.height() / 2);
    EXPECT_NEAR(middle.red(), 200, 2);
    EXPECT_NEAR(middle.green(), 30, 2);
    EXPECT_NEAR(middle.blue(), 60, 2);
    EXPECT_NEAR(middle.alpha(), 204, 2);

    // Colours written in the formula win over the text colour.
    const MathRendering red = draw(R"(\color{red}{\blacksquare})", false, 60, Qt::blue);
    const QColor redMiddle = red.image.pixelColor(red.image.width() / 2, red.image.height() / 2);
    EXPECT_GT(redMiddle.red(), 200);
    EXPECT_LT(redMiddle.blue(), 40);
}

TEST_F(MathRenderTest, StretchedDelimitersAreDrawnWholeWithoutGaps)
{
    // A tall bracket is a top, a bottom and a stretched middle piece; the
    // stroke at the left edge must run the whole height.
    const MathRendering matrix =
        draw(R"(\begin{bmatrix} 1 & 2 \\ 3 & 4 \\ 5 & 6 \\ 7 & 8 \\ 9 & 0 \\ 1 & 2 \end{bmatrix})", true, 24);
    ASSERT_FALSE(matrix.failed());
    double best = 0;
    for (int x = 0; x < matrix.image.width() / 6; ++x)
        best = std::max(best, columnCoverage(matrix.image, x));
    EXPECT_GT(best, 0.9);

    double rightBest = 0;
    for (int x = matrix.image.width() * 5 / 6; x < matrix.image.width(); ++x)
        rightBest = std::max(rightBest, columnCoverage(matrix.image, x));
    EXPECT_GT(rightBest, 0.9);

    // A tall brace: its straight middle runs between the curls.
    const MathRendering brace =
        draw(R"(\left\{ \begin{array}{l} a \\ b \\ c \\ d \\ e \\ f \\ g \end{array} \right.)", true, 24);
    double braceBest = 0;
    for (int x = 0; x < brace.image.width() / 3; ++x)
        braceBest = std::max(braceBest, columnCoverage(brace.image, x));
    EXPECT_GT(braceBest, 0.6);

    // A wide brace over a sum: a horizontal stroke across nearly all of it.
    const MathRendering over = draw(R"(\overbrace{a + b + c + d + e + f + g}^{n})", true, 24);
    double overBest = 0;
    for (int y = 0; y < over.image.height() / 2; ++y)
        overBest = std::max(overBest, rowCoverage(over.image, y));
    EXPECT_GT(overBest, 0.8);
}

TEST_F(MathRenderTest, ATagIsDrawnAfterTheEquation)
{
    const MathRendering plain = draw("E = mc^2", true, 24);
    const MathRendering tagged = draw(R"(E = mc^2 \tag{1})", true, 24);
    ASSERT_FALSE(plain.failed());
    ASSERT_FALSE(tagged.failed());
    EXPECT_GT(tagged.size.width(), plain.size.width() + 24);

    // Ink at the right end (the tag), a gap before it, and the equation
    // centred.
    const QImage& image = tagged.image;
    double rightInk = 0;
    for (int x = image.width() * 7 / 8; x < image.width(); ++x)
        rightInk = std::max(rightInk, columnCoverage(image, x));
    EXPECT_GT(rightInk, 0.3);
    double centreInk = 0;
    for (int x = image.width() * 3 / 8; x < image.width() * 5 / 8; ++x)
        centreInk = std::max(centreInk, columnCoverage(image, x));
    EXPECT_GT(centreInk, 0.2);
}

TEST_F(MathRenderTest, HugeFormulasAreDrawnAtALowerResolutionNotAHugeImage)
{
    MathSvg svg = s_engine->typeset(QStringLiteral("x"), false);
    svg.width = 5000;  // em
    const MathRendering wide = MathSvgRenderer::render(svg, 18, Qt::black, 2.0);
    ASSERT_FALSE(wide.failed());
    EXPECT_LE(wide.image.width(), MathSvgRenderer::maxSide);
    EXPECT_LE(qint64(wide.image.width()) * wide.image.height(), MathSvgRenderer::maxPixels);
    EXPECT_DOUBLE_EQ(wide.size.width(), 5000 * 18);

    MathSvg broken;
    broken.svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><g";
    broken.width = broken.height = 1;
    EXPECT_TRUE(MathSvgRenderer::render(broken, 18, Qt::black, 1).failed());
}

MathKey keyFor(const QString& latex, bool display = false, QRgb color = 0xff000000)
{
    return MathKey{latex, display, 16, color, 1.0};
}

// Requests a formula and waits for it, however it comes.
MathRendering typesetNow(MathTypesetter& typesetter, const MathKey& key)
{
    std::optional<MathRendering> result =
        typesetter.request(key, &typesetter, [&](const MathRendering& r) { result = r; });
    EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, 30000)) << key.latex.toStdString();
    return result.value_or(MathRendering{});
}

TEST(MathTypesetter, TypesetsOffTheCallingThreadAndCachesByKey)
{
    MathTypesetter typesetter;
    const MathKey key = keyFor(QStringLiteral(R"(\frac{\pi}{2})"));
    bool called = false;
    MathRendering delivered;
    const auto first = typesetter.request(key, &typesetter, [&](const MathRendering& r) {
        called = true;
        delivered = r;
    });
    EXPECT_FALSE(first.has_value());  // never computed on the caller's thread
    EXPECT_EQ(typesetter.pendingCount(), 1);
    // Asking again while it is pending does not start it twice.
    bool secondCalled = false;
    EXPECT_FALSE(typesetter.request(key, &typesetter, [&](const MathRendering&) { secondCalled = true; }));
    EXPECT_EQ(typesetter.pendingCount(), 1);

    ASSERT_TRUE(typesetter.waitForIdle());
    ASSERT_TRUE(called);
    EXPECT_TRUE(secondCalled);
    ASSERT_FALSE(delivered.failed());

    const auto again = typesetter.request(key, &typesetter, [](const MathRendering&) { FAIL(); });
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->image.cacheKey(), delivered.image.cacheKey());

    // Another colour is another image of the same size.
    const MathRendering blue = typesetNow(typesetter, keyFor(key.latex, false, 0xff0000ff));
    EXPECT_NE(blue.image.cacheKey(), delivered.image.cacheKey());
    EXPECT_EQ(blue.size, delivered.size);
}

TEST(MathTypesetter, FailuresAreDeliveredAndRemembered)
{
    MathTypesetter typesetter;
    const MathKey key = keyFor(QStringLiteral(R"(\def\a{\a}\a)"));
    const MathRendering failed = typesetNow(typesetter, key);
    EXPECT_TRUE(failed.failed());
    EXPECT_FALSE(failed.error.isEmpty());
    const auto cached = typesetter.cached(key);
    ASSERT_TRUE(cached.has_value());
    EXPECT_TRUE(cached->failed());
}

TEST(MathTypesetter, AbandonsFormulasPastTheTimeLimitAndKeepsWorking)
{
    MathTypesetter typesetter;
    typesetter.setTimeLimit(std::chrono::milliseconds(1));
    const QString heavy = QStringLiteral(R"(\frac{x^{2}}{\sqrt{y_{1}}} + )").repeated(200) + QStringLiteral("z");
    const MathRendering abandoned = typesetNow(typesetter, keyFor(heavy, true));
    EXPECT_TRUE(abandoned.failed());
    EXPECT_EQ(abandoned.error, QStringLiteral("time limit exceeded"));

    typesetter.setTimeLimit(std::chrono::seconds(10));
    EXPECT_FALSE(typesetNow(typesetter, keyFor(QStringLiteral("a^2"))).failed());
}

TEST(MathTypesetter, TheImageCacheStaysWithinItsBound)
{
    MathTypesetter typesetter;
    const qint64 limit = 48 * 1024;
    typesetter.setCacheLimit(limit);
    for (int i = 0; i < 40; ++i)
        typesetter.request(keyFor(QStringLiteral(R"(\sqrt{x_{%1}} + \frac{%1}{y})").arg(i), true), &typesetter,
                           [](const MathRendering&) {});
    ASSERT_TRUE(typesetter.waitForIdle());
    EXPECT_LE(typesetter.cacheBytes(), limit);
    EXPECT_GT(typesetter.cacheCount(), 1);
    EXPECT_LT(typesetter.cacheCount(), 40);
    // The most recent formula is still there.
    EXPECT_TRUE(typesetter.cached(keyFor(QStringLiteral(R"(\sqrt{x_{39}} + \frac{39}{y})"), true)).has_value());
}

TEST(MathTypesetter, AFormulaMetAgainInAnotherLookIsDrawnNotTypesetAgain)
{
    MathTypesetter typesetter;
    // No image is kept, as after many other formulas: every request below
    // reaches the worker, which only draws what it typeset once.
    typesetter.setCacheLimit(1);
    const QString latex = QStringLiteral(R"(\sum_{k=1}^{n} k^{3})");
    const MathRendering first = typesetNow(typesetter, keyFor(latex));
    ASSERT_FALSE(first.failed());
    EXPECT_EQ(typesetter.typesetCount(), 1);
    EXPECT_TRUE(typesetter.isTypeset({latex, false}));

    const MathKey looks[] = {
        keyFor(latex),                     // the same again (another answer, another conversation)
        keyFor(latex, false, 0xffffffff),  // another theme
        {latex, false, 32, 0xff000000, 1.0},
        {latex, false, 16, 0xff000000, 2.0},
    };
    for (const MathKey& key : looks) {
        const MathRendering again = typesetNow(typesetter, key);
        ASSERT_FALSE(again.failed());
        EXPECT_DOUBLE_EQ(again.size.width(), first.size.width() * key.fontSize / 16);
    }
    EXPECT_EQ(typesetter.typesetCount(), 1);

    // Display mode is typeset on its own.
    EXPECT_FALSE(typesetNow(typesetter, keyFor(latex, true)).failed());
    EXPECT_EQ(typesetter.typesetCount(), 2);
}

TEST(MathTypesetter, TheTypesetFormulaCacheStaysWithinItsBound)
{
    MathTypesetter typesetter;
    const qint64 limit = 24 * 1024;
    typesetter.setSvgCacheLimit(limit);
    const auto formula = [](int i) { return QStringLiteral(R"(\frac{x_{%1}}{\sqrt{y + %1}})").arg(i); };
    for (int i = 0; i < 40; ++i)
        typesetter.request(keyFor(formula(i)), &typesetter, [](const MathRendering&) {});
    ASSERT_TRUE(typesetter.waitForIdle());
    EXPECT_EQ(typesetter.typesetCount(), 40);
    EXPECT_LE(typesetter.svgCacheBytes(), limit);
    EXPECT_GT(typesetter.svgCacheCount(), 1);
    EXPECT_LT(typesetter.svgCacheCount(), 40);
    EXPECT_TRUE(typesetter.isTypeset({formula(39), false}));
    ASSERT_FALSE(typesetter.isTypeset({formula(0), false}));

    // A formula that has left the cache is typeset again when asked for in
    // a look not drawn before.
    typesetNow(typesetter, keyFor(formula(0), false, 0xff00ff00));
    EXPECT_EQ(typesetter.typesetCount(), 41);
}

TEST(MathTypesetter, CallbacksOfDestroyedViewsAreDropped)
{
    MathTypesetter typesetter;
    bool called = false;
    {
        QObject view;
        typesetter.request(keyFor(QStringLiteral("q")), &view, [&](const MathRendering&) { called = true; });
    }
    ASSERT_TRUE(typesetter.waitForIdle());
    EXPECT_FALSE(called);
}

TEST(MathTypesetter, ShutsDownWhileAFormulaIsRunning)
{
    auto typesetter = std::make_unique<MathTypesetter>();
    const QString heavy = QStringLiteral(R"(\frac{x^{2}}{\sqrt{y_{1}}} + )").repeated(1500) + QStringLiteral("z");
    typesetter->request(keyFor(heavy, true), typesetter.get(), [](const MathRendering&) {});
    typesetter->request(keyFor(QStringLiteral("b")), typesetter.get(), [](const MathRendering&) {});
    typesetter.reset();  // must neither hang nor crash
    SUCCEED();
}

}  // namespace
}  // namespace quorvel
