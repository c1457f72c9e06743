// One conversation with every kind of message, drawn by the real conversation
// screen offscreen at phone width in both looks. The pictures are written to
// screenshots/ in the build folder for people to look at; the test checks they
// are produced and that each kind of message shows what marks it.
#include "UiRegistration.h"
#include "platform/Platform.h"
#include "streaming/StreamingMarkdownChunker.h"
#include "support/DemoControllerEnvironment.h"
#include "support/FakeClock.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

using namespace quorvel;

namespace {

// Returns the Latin-1 text of the base64 encoding of the bytes test::encodedPhoto makes, the form
// in which an Attachment holds both its picture and its thumbnail.
QString jpegBase64(QColor colour, int width, int height)
{
    return QString::fromLatin1(test::encodedPhoto(colour, width, height, 80).toBase64());
}

// Builds an image attachment in one colour: the full picture at 640 by 480 and a thumbnail at 160
// by 120, a quarter of each side. It is marked completed so it is drawn as a finished attachment.
Attachment image(const QString& name, QColor colour)
{
    Attachment a;
    a.id = jsoncoding::newLowercaseUuid();
    a.type = AttachmentType::image;
    a.fileName = name;
    a.base64 = jpegBase64(colour, 640, 480);
    a.thumbnailBase64 = jpegBase64(colour, 160, 120);
    // A fixed size, not the length of the encoded picture.
    a.fileSize = 48000;
    a.processingState = AttachmentProcessingState::completed;
    return a;
}

// A user message stamped with the current UTC time, with no attachments or chunks.
Message user(const QString& text)
{
    Message m;
    m.role = MessageRole::user;
    m.content = text;
    m.timestamp = QDateTime::currentDateTimeUtc();
    return m;
}

// An assistant message. When chunked is set, the whole text goes into a StreamingMarkdownChunker
// as a single token and is finalized, and the resulting chunks are stored beside the plain
// content. When it is not set, contentChunks keeps its default.
Message answer(const QString& text, bool chunked)
{
    Message m;
    m.role = MessageRole::assistant;
    m.content = text;
    m.timestamp = QDateTime::currentDateTimeUtc();
    if (chunked) {
        // A FakeClock drives the chunker, so chunking does not depend on the system clock.
        test::FakeClock clock;
        StreamingMarkdownChunker chunker(clock);
        chunker.appendToken(text);
        chunker.finalize();
        m.contentChunks = chunker.getAllChunks();
    }
    return m;
}

// Builds one chat that holds each kind of message the screen marks differently. The strings the
// test expects at the end come from these parts: notes.md from the document attachment, "Long
// Message" from the pasted text, "Thought for 2.3s" from the thinking answer, the sources from the
// search answer, and the error text from the failed answer.
Chat sampleConversation()
{
    Chat chat;
    chat.id = QStringLiteral("8264999999999_sample");
    chat.title = QStringLiteral("Every kind of message");
    chat.titleState = Chat::TitleState::manual;

    Message photos = user(QStringLiteral("Here are the photos and my notes."));
    // Four pictures in different colours, followed by one document, in the same user message.
    photos.attachments = {image("beach.jpg", QColor(30, 120, 200)), image("forest.jpg", QColor(40, 140, 60)),
                          image("desert.jpg", QColor(210, 160, 60)), image("night.jpg", QColor(30, 30, 80))};
    Attachment notes;
    notes.id = jsoncoding::newLowercaseUuid();
    notes.type = AttachmentType::document;
    notes.fileName = QStringLiteral("notes.md");
    notes.textContent = QStringLiteral("# Notes");
    notes.fileSize = 2300;
    notes.processingState = AttachmentProcessingState::completed;
    photos.attachments.append(notes);
    chat.messages.append(photos);

    chat.messages.append(
        answer(QStringLiteral("Here is a summary with code, mathematics and a table.\n\n"
                              "```python\ndef area(r):\n    return 3.14159 * r ** 2\n```\n\n"
                              "The area of a circle is \\(A = \\pi r^2\\), and Euler's identity reads\n\n"
                              "\\[e^{i\\pi} + 1 = 0\\]\n\n"
                              "| Planet | Moons |\n|:--|--:|\n| Earth | 1 |\n| Mars | 2 |\n| Jupiter | 95 |\n"),
               true));

    // The sentence is 77 characters long, so the loop stops after 17 copies at 1309 characters.
    // That is the first length of at least 1300.
    QString longText;
    while (longText.size() < 1300)
        longText += QStringLiteral("This is a long message that I pasted from a document, with many words in it. ");
    chat.messages.append(user(longText));

    Message thought = answer(QStringLiteral("I read it. The key points are **clarity** and *brevity*."), true);
    // Both the summary text and the list of thinking chunks are filled in. Each chunk is an id, a
    // text and a third value, here true for both.
    thought.thoughts = QStringLiteral("**Reading the message**\n\nThe user pasted a long text; I should summarise it.");
    thought.thinkingChunks = {{QStringLiteral("thinking_0"), QStringLiteral("Reading the message"), true},
                              {QStringLiteral("thinking_1"), QStringLiteral("The user pasted a long text."), true}};
    // Drawn as "Thought for 2.3s", which the test checks for.
    thought.generationTimeSeconds = 2.3;
    chat.messages.append(thought);

    chat.messages.append(user(QStringLiteral("What is the population of Berlin?")));
    // An unchunked answer whose content carries a citation link in Markdown.
    Message searched = answer(QStringLiteral("Berlin has about 3.8 million inhabitants "
                                             "[1](#cite-1~https%3A%2F%2Fen.wikipedia.org%2Fwiki%2FBerlin~Berlin)."),
                              false);
    // The fields are a query, a completed status, three results (each an id, a title and an
    // address), and nullopt for the last field. The three results are what the "3 sources found"
    // check relies on.
    searched.webSearchState = WebSearchState{
        QStringLiteral("Berlin population"),
        WebSearchStatus::completed,
        {{jsoncoding::newLowercaseUuid(), QStringLiteral("Berlin - Wikipedia"),
          QStringLiteral("https://en.wikipedia.org/wiki/Berlin")},
         {jsoncoding::newLowercaseUuid(), QStringLiteral("Berlin.de"), QStringLiteral("https://www.berlin.de/en/")},
         {jsoncoding::newLowercaseUuid(), QStringLiteral("Statistics"),
          QStringLiteral("https://www.statistik-berlin-brandenburg.de")}},
        std::nullopt};
    chat.messages.append(searched);

    chat.messages.append(user(QStringLiteral("And once more, please.")));
    // An empty answer that carries only a streamError. The screen shows it with "Something Went
    // Wrong" and "Try again".
    Message failed = answer(QString(), false);
    failed.streamError = QStringLiteral("The server encountered an error. Please try again later.");
    chat.messages.append(failed);
    return chat;
}

}  // namespace

TEST(ConversationScreenshot, EveryKindOfMessageIsDrawnInBothLooks)
{
    // The style is set before any QML component is made, so the screen is drawn with the Basic
    // controls.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    test::DemoControllerEnvironment env;
    // The screen imports the core types; the shared objects they name must
    // not touch the user's own preference file.
    Platform::installPreferences(std::make_shared<JsonPreferenceStore>(env.dir.filePath("shared.json")));
    registerCoreSingletons();
    // ASSERT_TRUE: the test stops here if the demo service does not start.
    ASSERT_TRUE(env.start());
    // Favicon addresses are built from the demo service's base address, so the icons for the
    // search sources are requested from it.
    AppConfig::shared().setFaviconHost(QString::fromStdString(env.service.baseUrl()));
    auto vm = env.makeController();
    Chat sample = sampleConversation();
    sample.serviceId = vm->currentServiceId();  // one of this app's, with nothing to ask
    // Selects the chat built here as a whole object, not by looking up an id.
    vm->selectChat(sample);

    // Beside the test programs, in the build folder.
    const QDir out(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    QDir().mkpath(out.path());
    // Each look gets its own engine, component, item and window. Nothing drawn for light mode
    // carries over into dark mode.
    for (const bool dark : {false, true}) {
        // Failures inside the loop are reported with the look they happened in.
        SCOPED_TRACE(dark ? "dark" : "light");
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvel\nChatListView {}",
                          QUrl(QStringLiteral("qrc:/test/Shot.qml")));
        // An ASSERT inside the loop ends the whole test, so if light mode fails, dark mode never
        // runs.
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The properties are set during creation, so the screen has its controller and its look
        // from the start.
        std::unique_ptr<QQuickItem> area(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{"viewModel", QVariant::fromValue(vm.get())}, {"isDarkMode", dark}})));
        ASSERT_TRUE(area) << component.errorString().toStdString();

        // Tall enough for every row to be made at once.
        QQuickWindow window;
        // The window background matches the look: a near-black grey in dark mode and white in
        // light mode.
        window.setColor(dark ? QColor(0x12, 0x12, 0x12) : Qt::white);
        window.resize(390, 3600);
        area->setParentItem(window.contentItem());
        area->setSize(QSizeF(390, 3600));
        // The wait that follows has a predicate that is never true, so it always runs its full
        // 2500 ms as a fixed delay.
        window.show();
        // Formulas and favicons arrive a little later.
        test::waitUntil([] { return false; }, 2500);

        const QImage picture = window.grabWindow();
        ASSERT_FALSE(picture.isNull());
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Only the save of the whole picture is asserted. The phone-sized slices below are 844
        // tall: for a 3600-tall picture they start at 0, 844, 1688, 2532 and 3376, which makes
        // five files, and the fifth reaches past the picture's last row.
        ASSERT_TRUE(picture.save(out.filePath(QStringLiteral("conversation-%1.png").arg(look))));
        // And screen by screen, the way a phone shows it.
        for (int top = 0, n = 1; top < picture.height(); top += 844, ++n)
            picture.copy(0, top, 390, 844)
                .save(out.filePath(QStringLiteral("conversation-%1-%2.png").arg(look).arg(n)));

        // Every row was made, and each kind shows what marks it.
        QStringList texts;
        // Walks the item tree depth first. It collects every "text" property that converts to a
        // string. An invisible item is skipped together with all of its children.
        std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
            if (item->isVisible()) {
                const QVariant text = item->property("text");
                if (text.isValid() && text.canConvert<QString>())
                    texts << text.toString();
                for (QQuickItem* child : item->childItems())
                    collect(child);
            }
        };
        collect(area.get());
        // The texts are joined with newlines, so each expected string is looked for as a substring
        // across every item.
        const QString all = texts.join(u'\n');
        // Each check prints the missing string when it fails.
        for (const char* expected : {"Long Message", "Thought for 2.3s", "3 sources found", "Sources",
                                     "Something Went Wrong", "Try again", "notes.md"})
            EXPECT_TRUE(all.contains(QLatin1String(expected))) << expected;
    }
}
