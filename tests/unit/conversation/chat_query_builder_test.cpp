/*
 * Checks the request body ChatQueryBuilder builds from a conversation: the query is encoded,
 * parsed back as JSON, and compared whole or field by field. The helpers make user messages with
 * attachments, assistant messages whose thoughts must stay out of the body, and an argument set
 * with a model, a prompt and a history window. The tests cover which keys appear, how rules join
 * the prompt, how the window counts messages, and how documents and images are folded into a user
 * message's content.
 */
#include "conversation/ChatQueryBuilder.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

Message user(const QString& text, QList<Attachment> attachments = {})
{
    Message m;
    m.role = MessageRole::user;
    m.content = text;
    m.attachments = std::move(attachments);
    return m;
}

Message assistant(const QString& text)
{
    Message m;
    m.role = MessageRole::assistant;
    m.content = text;
    // Thoughts are filled in so that any leak would show in the compared bodies.
    m.thoughts = QStringLiteral("never sent");
    return m;
}

Attachment document(const QString& name, std::optional<QString> text)
{
    Attachment a;
    a.type = AttachmentType::document;
    a.fileName = name;
    a.textContent = std::move(text);
    return a;
}

Attachment image(const QString& name, std::optional<QString> mime, std::optional<QString> base64,
                 std::optional<QString> description = std::nullopt)
{
    Attachment a;
    a.type = AttachmentType::image;
    a.fileName = name;
    a.mimeType = std::move(mime);
    a.base64 = std::move(base64);
    a.description = std::move(description);
    return a;
}

// The body the client would send, read back as JSON.
Json body(const ChatQueryBuilder::Arguments& a)
{
    const QByteArray bytes = ChatQueryBuilder::buildQuery(a).encoded();
    return Json::parse(bytes.begin(), bytes.end());
}

ChatQueryBuilder::Arguments args(QList<Message> messages, int maxMessages = 10)
{
    // The defaults leave stream and web search off and the model multimodal, which the tests below
    // depend on.
    return {"gpt-x", "You are X.", "", std::move(messages), maxMessages, false, false, true};
}

Json userText(const std::string& text)
{
    return Json{{"role", "user"}, {"content", text}, {"type", "message"}};
}

TEST(ChatQueryBuilder, MinimalRequestHasOnlyModelInputAndInstructions)
{
    // With stream and web search off, the stream and tools keys are missing from the body rather
    // than set to false.
    EXPECT_EQ(body(args({user("Hi")})), Json::parse(R"({"input":[{"role":"user","content":"Hi","type":"message"}],
                              "model":"gpt-x","instructions":"You are X."})"));
    auto a = args({});
    a.stream = true;
    a.webSearchEnabled = true;
    // With the prompt cleared, instructions is still sent, as an empty string.
    a.systemPrompt.clear();
    EXPECT_EQ(body(a), Json::parse(R"({"input":[],"model":"gpt-x","instructions":"","stream":true,
                                       "tools":[{"type":"web_search_preview"}]})"));
}

TEST(ChatQueryBuilder, RulesFollowThePrompt)
{
    auto a = args({});
    a.rules = "Be brief.";
    // The rules follow the prompt after one blank line.
    EXPECT_EQ(body(a)["instructions"], "You are X.\n\nBe brief.");
}

TEST(ChatQueryBuilder, HistoryWindowCountsSkippedAnswers)
{
    const QList<Message> conversation = {user("A"), assistant("B"), user("C"), assistant("")};
    // A window of 2 takes C and the empty answer after it; the empty answer is dropped, leaving
    // only C, so skipped answers still use up window places.
    EXPECT_EQ(body(args(conversation, 2))["input"], Json::array({userText("C")}));
    // A window of 0 sends no history at all.
    EXPECT_EQ(body(args(conversation, 0))["input"], Json::array());
    EXPECT_EQ(body(args(conversation, 100))["input"],
              Json::array(
                  {userText("A"), Json{{"role", "assistant"}, {"content", "B"}, {"type", "message"}}, userText("C")}));
    // An empty answer inside the window leaves two user messages side by side.
    EXPECT_EQ(body(args({user("A"), assistant(""), user("C")}, 3))["input"],
              Json::array({userText("A"), userText("C")}));
}

TEST(ChatQueryBuilder, DocumentsAreFramed)
{
    // The document is framed by --- lines and placed before the question, with one blank line
    // between them.
    EXPECT_EQ(body(args({user("Summarise", {document("a.txt", "hello")})}))["input"][0]["content"],
              "---\nDocument content:\nDocument title: a.txt\nDocument contents:\nhello\n---\n\nSummarise");
    // Documents with empty or missing text are left out; the rest share one frame, separated by a
    // blank line.
    EXPECT_EQ(body(args({user("Two", {document("a", "1"), document("empty", ""), document("none", std::nullopt),
                                      document("b", "2")})}))["input"][0]["content"],
              "---\nDocument content:\nDocument title: a\nDocument contents:\n1\n\n"
              "Document title: b\nDocument contents:\n2\n---\n\nTwo");
    // When no document has usable text the content stays plain text with no frame.
    EXPECT_EQ(body(args({user("Plain", {document("none", std::nullopt)})}))["input"][0]["content"], "Plain");
}

TEST(ChatQueryBuilder, ImagesForAMultimodalModel)
{
    const Json content =
        body(args({user("Look", {image("cat.jpg", "image/jpeg", "QUJD"), image("no-type.png", std::nullopt, "QUJD"),
                                 image("no-data.png", "image/png", std::nullopt)})}))["input"][0]["content"];
    // Images missing either a MIME type or data are dropped; a usable one becomes a data URL with
    // the type and the base64 text.
    EXPECT_EQ(content, Json::parse(R"([{"type":"input_text","text":"Look"},
                                       {"type":"input_image","image_url":"data:image/jpeg;base64,QUJD","detail":"auto"}])"));
    // Every image unusable: still the list form, with the text part (even empty).
    EXPECT_EQ(body(args({user("", {image("x", std::nullopt, "QUJD")})}))["input"][0]["content"],
              Json::parse(R"([{"type":"input_text","text":""}])"));
}

TEST(ChatQueryBuilder, ImageDescriptionsForATextModel)
{
    auto a = args({user("Look", {image("cat.jpg", "image/jpeg", "QUJD")})});
    a.isMultimodal = false;
    // For a text-only model an image without a description adds nothing, so the content stays
    // plain text.
    EXPECT_EQ(body(a)["input"][0]["content"], "Look");
    a = args({user("Look", {document("d.txt", "doc"), image("cat.jpg", "image/jpeg", "QUJD", "a cat"),
                            image("dog.jpg", "image/jpeg", "QUJD", ""),
                            image("owl.jpg", std::nullopt, std::nullopt, "an owl")})});
    a.isMultimodal = false;
    // Images with empty descriptions are dropped; a description counts even without image data,
    // and descriptions come after the framed documents and the text.
    EXPECT_EQ(body(a)["input"][0]["content"],
              "---\nDocument content:\nDocument title: d.txt\nDocument contents:\ndoc\n---\n\nLook"
              "\n\n[Treat these descriptions as if they are the raw images.]\n"
              "Image: cat.jpg\nDescription:\na cat\n\nImage: owl.jpg\nDescription:\nan owl");
}

}  // namespace
}  // namespace quorvel
