// Formulas typeset ahead of display: while an answer streams its formulas go
// to the typesetter as their blocks complete, once each, and the views made
// for those blocks find them ready.
#include "content/ChunkListModel.h"
#include "content/MarkdownRenderCache.h"
#include "math/MathTypesetter.h"

#include "support/Wait.h"

#include <gtest/gtest.h>

#include <optional>

namespace quorvel {
namespace {

MathKey inlineKey(const QString& latex, QRgb color = 0xff202020)
{
    return MathKey{latex, false, 16, color, 1.0};
}

TEST(MathPrefetch, EachFormulaIsTypesetOnceAndItsViewFindsItsImage)
{
    MathTypesetter typesetter;
    // A view showed an inline formula: that is the look formulas are drawn in ahead.
    std::optional<MathRendering> shown;
    typesetter.request(inlineKey(QStringLiteral("a_0")), &typesetter, [&](const MathRendering& r) { shown = r; });
    ASSERT_TRUE(typesetter.waitForIdle());
    ASSERT_TRUE(shown && !shown->failed());
    ASSERT_EQ(typesetter.typesetCount(), 1);

    const MathFormula inlined{QStringLiteral(R"(\sqrt{a_1})"), false};
    const MathFormula display{QStringLiteral(R"(\int_0^1 a_2\,dx)"), true};
    typesetter.prefetch({inlined, display, inlined, {QStringLiteral("a_0"), false}});
    // A view asks for one of them while it is on its way.
    bool displayDelivered = false;
    EXPECT_FALSE(typesetter.request({display.latex, true, 18, 0xff000000, 1.0}, &typesetter,
                                    [&](const MathRendering& r) { displayDelivered = !r.failed(); }));
    ASSERT_TRUE(typesetter.waitForIdle());
    EXPECT_TRUE(displayDelivered);
    EXPECT_EQ(typesetter.typesetCount(), 3);

    // Drawn in the last look asked for: the view has its image at once.
    const auto ready = typesetter.request(inlineKey(inlined.latex), &typesetter, [](const MathRendering&) {});
    ASSERT_TRUE(ready.has_value());
    EXPECT_FALSE(ready->failed());

    // Known formulas are not sent again; another look is only drawn.
    typesetter.prefetch({inlined, display});
    EXPECT_TRUE(typesetter.isIdle());
    bool redrawn = false;
    typesetter.request(inlineKey(inlined.latex, 0xffffffff), &typesetter,
                       [&](const MathRendering& r) { redrawn = !r.failed(); });
    ASSERT_TRUE(typesetter.waitForIdle());
    EXPECT_TRUE(redrawn);
    EXPECT_EQ(typesetter.typesetCount(), 3);
}

TEST(MathPrefetch, AFormulaAViewWaitsForGoesBeforeThoseTypesetAhead)
{
    MathTypesetter typesetter;
    QList<MathFormula> ahead;
    for (int i = 0; i < 12; ++i)
        ahead.append({QStringLiteral(R"(\frac{b_{%1}}{c})").arg(i), true});
    typesetter.prefetch(ahead);
    // The engine is still loading: all of them wait in the queue.
    int typesetWhenTheViewGotIt = 0;
    typesetter.request(inlineKey(QStringLiteral("b^{view}")), &typesetter,
                       [&](const MathRendering&) { typesetWhenTheViewGotIt = typesetter.typesetCount(); });
    ASSERT_TRUE(typesetter.waitForIdle());
    EXPECT_EQ(typesetter.typesetCount(), 13);
    // Its own, and at most the one the worker had begun.
    EXPECT_GE(typesetWhenTheViewGotIt, 1);
    EXPECT_LE(typesetWhenTheViewGotIt, 2);
}

QVariantMap chunk(const QString& id, const QString& content, bool complete)
{
    return {{"id", id}, {"type", "paragraph"}, {"language", ""}, {"content", content}, {"isComplete", complete}};
}

TEST(MathPrefetch, TheAnswerViewSendsFormulasAsTheirBlocksArrive)
{
    MathTypesetter& typesetter = MathTypesetter::shared();
    const QString completed =
        QStringLiteral(R"(Given \(p_{done}^2\) and)") + QStringLiteral("\n\n") + QStringLiteral(R"(\[q_{done} = 1\])");
    const QString written = QStringLiteral(R"(so \(r_{closed}\) and then \(s_{open)");
    const MathFormula expected[] = {{QStringLiteral("p_{done}^2"), false},
                                    {QStringLiteral("q_{done} = 1"), true},
                                    {QStringLiteral("r_{closed}"), false}};

    ChunkListModel model;
    model.setChunks(QVariantList{chunk("c0", completed, true), chunk("c1", written, false)});
    ASSERT_TRUE(typesetter.waitForIdle());
    for (const MathFormula& formula : expected)
        EXPECT_TRUE(typesetter.isTypeset(formula)) << formula.latex.toStdString();
    // Not closed yet: nothing to typeset.
    EXPECT_FALSE(typesetter.isTypeset({QStringLiteral("s_{open"), false}));
    // The completed block's view will find its segments made.
    EXPECT_TRUE(MarkdownRenderCache::shared().get(MarkdownRenderCache::key(completed)).has_value());

    // A refresh that closes nothing new sends nothing.
    const int typeset = typesetter.typesetCount();
    model.setChunks(QVariantList{chunk("c0", completed, true), chunk("c1", written + " more", false)});
    EXPECT_TRUE(typesetter.isIdle());
    // The block completes: its last formula goes.
    model.setChunks(QVariantList{chunk("c0", completed, true), chunk("c1", written + R"(}\) and \(t\))", true)});
    ASSERT_TRUE(typesetter.waitForIdle());
    EXPECT_TRUE(typesetter.isTypeset({QStringLiteral("s_{open}"), false}));
    EXPECT_EQ(typesetter.typesetCount(), typeset + 2);  // s_{open} and t
}

}  // namespace
}  // namespace quorvel
