/*
 * Checks that a title request is built only from the first user message, with its text trimmed and
 * cut to a word limit. It also checks that the model's answer is cleaned into a title or rejected.
 * Requests are compared as parsed JSON, so key order in the encoded body does not matter.
 */
#include "conversation/TitleRequestBuilder.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

Message message(MessageRole role, const QString& text)
{
    Message m;
    m.role = role;
    m.content = text;
    return m;
}

// Parses the encoded request back into JSON so the test compares structure rather than bytes.
Json body(const CreateModelResponseQuery& q)
{
    const QByteArray bytes = q.encoded();
    return Json::parse(bytes.begin(), bytes.end());
}

TEST(TitleRequestBuilder, AsksTheTitleModelAboutTheFirstUserMessage)
{
    // The first message is from the assistant and is skipped. The expected content shows the
    // leading spaces removed and the inner double space joined to one, while the tab and the final
    // newline survive.
    const auto query = TitleRequestBuilder::buildQuery({message(MessageRole::assistant, "hello"),
                                                        message(MessageRole::user, "  Plan a\ttrip  to Rome\n"),
                                                        message(MessageRole::user, "later")},
                                                       QStringLiteral("title-model"), true);
    ASSERT_TRUE(query);
    EXPECT_EQ(body(*query), Json::parse(R"({
        "input":[{"role":"user","content":"Plan a\ttrip to Rome\n","type":"message"}],
        "model":"title-model",
        "instructions":"Generate a concise, descriptive title of minimum 2 words, maximum 5 words for the following text. NEVER output markdown.",
        "max_output_tokens":50,"stream":true})"));
}

TEST(TitleRequestBuilder, NoRequestWithoutSomethingToTitleOrSomeoneToAsk)
{
    const auto model = std::optional<QString>("m");
    using B = TitleRequestBuilder;
    // Each of these gives no query: no messages, no user message, an empty first user message, no
    // title model, or the false flag.
    EXPECT_FALSE(B::buildQuery({}, model, true));
    EXPECT_FALSE(B::buildQuery({message(MessageRole::assistant, "a")}, model, true));
    // The first user message decides, even when a later one has text.
    EXPECT_FALSE(B::buildQuery({message(MessageRole::user, ""), message(MessageRole::user, "text")}, model, true));
    EXPECT_FALSE(B::buildQuery({message(MessageRole::user, "text")}, std::nullopt, true));
    EXPECT_FALSE(B::buildQuery({message(MessageRole::user, "text")}, model, false));
    // Only spaces: sent, as an empty text.
    const auto spaces = B::buildQuery({message(MessageRole::user, "   ")}, model, true);
    ASSERT_TRUE(spaces);
    EXPECT_EQ(body(*spaces)["input"][0]["content"], "");
}

TEST(TitleRequestBuilder, KeepsTheFirstHundredWords)
{
    QStringList words;
    for (int i = 0; i < 150; ++i)
        words << QStringLiteral("w%1").arg(i);
    // 150 words joined by double spaces come back as the first 100 joined by single spaces.
    EXPECT_EQ(TitleRequestBuilder::inputText(words.join("  ")), words.mid(0, 100).join(" "));
    // A huge single word is kept whole.
    const QString big(3'000'000, u'x');
    // There is no length cap on a single word: three million characters pass through unchanged.
    EXPECT_EQ(TitleRequestBuilder::inputText(big + " y"), big + " y");
}

TEST(TitleRequestBuilder, CleansTheAnswer)
{
    // Quotes and surrounding whitespace are removed and markdown is left alone. An answer that is
    // empty after that gives no title.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"\"Trip to Rome\"\n", "Trip to Rome"},
        {"  Trip \"to\" Rome ", "Trip to Rome"},
        {"**Bold** title.", "**Bold** title."},
        {"\" \"", std::nullopt},
        {"\"\"", std::nullopt},
        {" \n", std::nullopt},
    };
    for (const auto& [answer, title] : cases)
        EXPECT_EQ(TitleRequestBuilder::cleanTitle(answer), title) << answer.toStdString();
}

}  // namespace
}  // namespace quorvel
