// The composer's rules: the editor's height range, photo names, dictated
// text, and the two that meet the real controller: whether the conversation
// has a message yet, and picked pictures handed over under their names.
#include "composer/ComposerRules.h"
#include "support/DemoControllerEnvironment.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace quorvel;

// The fitted height is clamped to 72–180. Values inside pass through unchanged, fractions
// included, so 72.5 stays 72.5, while 180.5 and 2400 give 180 and 0 or 46 give 72. Exact
// comparison works because the result is either the input or a bound.
TEST(ComposerRules, EditorHeightStaysBetween72And180)
{
    const struct {
        qreal fitting;
        qreal height;
    } cases[] = {{0, 72}, {46, 72}, {72, 72}, {72.5, 72.5}, {131, 131}, {180, 180}, {180.5, 180}, {2400, 180}};
    for (const auto& c : cases)
        EXPECT_EQ(ComposerRules::editorHeight(c.fitting), c.height) << c.fitting;
}

// The name is the last path segment kept as written, case and non-ASCII letters included. An empty
// path, or one ending in a separator, has no segment and falls back to "Photo.jpg".
TEST(ComposerRules, PickedPhotosKeepTheirOwnNames)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {{"/home/me/Pictures/IMG_2001.JPG", "IMG_2001.JPG"},
                 {"/tmp/Sommer am See – 2024.png", "Sommer am See – 2024.png"},
                 {"", "Photo.jpg"},
                 {"/home/me/Pictures/", "Photo.jpg"}};
    // Both sides come from UTF-8, so the en dash in the expected name compares as the same
    // character.
    for (const auto& c : cases)
        EXPECT_EQ(ComposerRules::photoFileName(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
}

// An empty text gives just the transcript; otherwise one space is added after the text as it
// stands. "Hello " therefore gives two spaces, and a trailing newline is followed by a space.
TEST(ComposerRules, DictationJoinsWrittenTextWithOneSpace)
{
    const struct {
        const char* text;
        const char* transcript;
        const char* result;
    } cases[] = {{"", "hello there", "hello there"},
                 {"Hello", "world", "Hello world"},
                 // What was written is kept exactly, trailing space and all.
                 {"Hello ", "world", "Hello  world"},
                 {"Line one\n", "two", "Line one\n two"}};
    for (const auto& c : cases)
        EXPECT_EQ(ComposerRules::withDictation(QString::fromUtf8(c.text), QString::fromUtf8(c.transcript)),
                  QString::fromUtf8(c.result));
}

// Every pattern sits in the one filter string; only the presence of jpg, jpeg and png is checked.
TEST(ComposerRules, PhotoFiltersOfferTheCommonPictureFormats)
{
    const QStringList filters = ComposerRules::photoNameFilters();
    ASSERT_EQ(filters.size(), 1);
    for (const char* pattern : {"*.jpg", "*.jpeg", "*.png"})
        EXPECT_TRUE(filters.first().contains(QLatin1String(pattern))) << pattern;
}

namespace {
// start() runs before makeController(), as the controller is made from the started environment.
struct Env : test::DemoControllerEnvironment {
    std::unique_ptr<ChatViewModel> vm;
    Env()
    {
        start();
        vm = makeController();
    }
};

// File names of the pending attachments, in the controller's order.
QStringList pendingNames(const ChatViewModel& vm)
{
    QStringList names;
    for (const Attachment& a : vm.pendingAttachments())
        names << a.fileName;
    return names;
}
}  // namespace

// asController returns the controller itself and null for any other QObject; a null object counts
// as a conversation without messages.
TEST(ComposerRules, PlaceholderFollowsTheCurrentConversation)
{
    Env env;
    EXPECT_EQ(ComposerRules::asController(env.vm.get()), env.vm.get());
    QObject other;
    EXPECT_EQ(ComposerRules::asController(&other), nullptr);
    EXPECT_FALSE(ComposerRules::conversationHasMessages(nullptr));

    EXPECT_FALSE(ComposerRules::conversationHasMessages(env.vm.get()));
    EXPECT_EQ(ComposerRules::placeholderText(false), "What's on your mind?");

    // The user's message is counted as soon as sendMessage returns, before the answer ends; the
    // wait for loading to stop lets the answer finish before a new chat is made.
    env.vm->sendMessage("Hello");
    EXPECT_TRUE(ComposerRules::conversationHasMessages(env.vm.get()));
    EXPECT_EQ(ComposerRules::placeholderText(true), "Message");
    ASSERT_TRUE(test::waitUntil([&] { return !env.vm->isLoading(); }));

    // A new chat starts with no messages, so the check turns false again.
    env.vm->createNewChat(std::nullopt, std::nullopt, false);
    EXPECT_FALSE(ComposerRules::conversationHasMessages(env.vm.get()));

    // A stand-in answers through its own property.
    other.setProperty("currentChatHasMessages", true);
    EXPECT_TRUE(ComposerRules::conversationHasMessages(&other));
}

// Four picks: a readable photo, a missing file, an empty file and the same photo again under
// another name.
TEST(ComposerRules, PickedPicturesReachTheControllerUnderTheirNamesOnALaterTurn)
{
    Env env;
    QTemporaryDir dir;
    const QString photo = dir.filePath("IMG_0001.JPG");
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::encodedPhoto(Qt::darkCyan, 320, 240));
    file.close();
    const QString empty = dir.filePath("empty.jpg");
    QFile emptyFile(empty);
    ASSERT_TRUE(emptyFile.open(QIODevice::WriteOnly));
    emptyFile.close();

    ComposerRules::addImageFile(env.vm.get(), photo, "Photo 1.jpg");
    ComposerRules::addImageFile(env.vm.get(), dir.filePath("gone.jpg"), "Photo 2.jpg");
    ComposerRules::addImageFile(env.vm.get(), empty, "Photo 3.jpg");
    ComposerRules::addImageFile(env.vm.get(), photo, "Photo 4.jpg");
    // Nothing is pending straight after the calls, so the files are read later rather than inside
    // addImageFile.
    EXPECT_TRUE(env.vm->pendingAttachments().isEmpty());

    // Wait first for both good files to be pending, then for processing to end, so each processing
    // state read below is final.
    ASSERT_TRUE(test::waitUntil([&] { return env.vm->pendingAttachments().size() == 2; }));
    ASSERT_TRUE(test::waitUntil([&] { return !env.vm->isProcessingAttachment(); }));
    // Unreadable and empty files are dropped without an error.
    EXPECT_EQ(pendingNames(*env.vm), (QStringList{"Photo 1.jpg", "Photo 4.jpg"}));
    EXPECT_FALSE(env.vm->attachmentError());
    for (const Attachment& a : env.vm->pendingAttachments())
        EXPECT_EQ(a.processingState, AttachmentProcessingState::completed);
}
