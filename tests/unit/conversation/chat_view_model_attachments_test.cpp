// Photos and documents waiting to be sent.
#include "config/AppConfig.h"
#include "config/SettingsManager.h"
#include "conversation/ChatViewModel.h"
#include "platform/BackgroundActivity.h"
#include "platform/Haptics.h"
#include "platform/JsonPreferenceStore.h"
#include "streaming/ThinkingSummaryService.h"
#include "support/FakeClock.h"
#include "support/FakeNetworkPathSource.h"
#include "support/Wait.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace quorvel;

namespace {

// Encodes the image into an in-memory byte array in the given format, so a test can hand
// addImageAttachment the bytes of a PNG without touching the disk.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Decodes an attachment's base64 payload and forces the JPEG reader, so a payload in any other
// format yields a null image whose size cannot match an expected one.
QImage decodeBase64(const QString& base64)
{
    return QImage::fromData(QByteArray::fromBase64(base64.toLatin1()), "JPEG");
}

// Builds a real ChatViewModel over one preference store kept in a temporary directory, so every
// test starts with no pending attachments and no stored settings.
class AttachmentTest : public ::testing::Test {
protected:
    AttachmentTest()
    {
        config = std::make_unique<AppConfig>(store, std::make_unique<test::FakeNetworkPathSource>());
        settings = std::make_unique<SettingsManager>(store);
        summary = std::make_unique<ThinkingSummaryService>(clock);
        vm = std::make_unique<ChatViewModel>(ChatViewModel::Environment{config.get(), settings.get(), &clock, &haptics,
                                                                        &background, &store, summary.get()});
    }
    // Returns true only once no pending attachment is still in the processing state and the view
    // model's own processing flag is off; it returns false if waitUntil gives up, which is why
    // callers wrap it in ASSERT_TRUE.
    bool settle()
    {
        return test::waitUntil([&] {
            for (const auto& a : vm->pendingAttachments())
                if (a.processingState == AttachmentProcessingState::processing)
                    return false;
            return !vm->isProcessingAttachment();
        });
    }
    // The QFile closes when it leaves scope at the return, so the bytes are on disk before the
    // returned path reaches the view model.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    QTemporaryDir dir;
    // Declared after dir because members are built in declaration order and the store's path comes
    // from dir; the view model, declared last, is destroyed first and so never outlives what it
    // points at.
    JsonPreferenceStore store{dir.filePath("p.json")};
    test::FakeClock clock;
    Haptics haptics;
    BackgroundActivity background;
    std::unique_ptr<AppConfig> config;
    std::unique_ptr<SettingsManager> settings;
    std::unique_ptr<ThinkingSummaryService> summary;
    std::unique_ptr<ChatViewModel> vm;
};

}  // namespace

// Each case bounds the longer side to 768 and the thumbnail to 300, keeping the aspect ratio:
// 4000x3000 gives 768x576 (3000 × 768/4000) and a 300x225 thumbnail; 500x200 is already small and
// stays, with a 300x120 thumbnail; 300x1200 gives 192x768 and 75x300.
TEST_F(AttachmentTest, ImagesAreBoundedTo768PixelsAsJpegWithThumbnailAndDescription)
{
    const struct {
        QSize in;
        QSize out;
        QSize thumb;
    } cases[] = {{{4000, 3000}, {768, 576}, {300, 225}},
                 {{500, 200}, {500, 200}, {300, 120}},
                 {{300, 1200}, {192, 768}, {75, 300}}};
    for (const auto& c : cases) {
        QImage image(c.in, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        vm->addImageAttachment(encoded(image, "PNG"), "photo.png");
        // Both checks run right after the call, which shows that preparation finishes later and
        // that the entry is listed at once in the processing state.
        EXPECT_TRUE(vm->isProcessingAttachment());
        EXPECT_EQ(vm->pendingAttachments().last().processingState, AttachmentProcessingState::processing);
        ASSERT_TRUE(settle());
        const Attachment& a = vm->pendingAttachments().last();
        ASSERT_EQ(a.processingState, AttachmentProcessingState::completed);
        EXPECT_EQ(a.mimeType, QStringLiteral("image/jpeg"));
        const QImage jpeg = decodeBase64(*a.base64);
        EXPECT_EQ(jpeg.size(), c.out);
        // fileSize counts the bytes of the prepared JPEG, not those of the PNG that was passed in.
        EXPECT_EQ(a.fileSize, QByteArray::fromBase64(a.base64->toLatin1()).size());
        EXPECT_EQ(decodeBase64(*a.thumbnailBase64).size(), c.thumb);
        // The size in the description comes from integer division, so any fileSize from 1024 to
        // 2047 reads as 1 KB.
        EXPECT_EQ(*a.description, QStringLiteral("photo.png \u2014 %1x%2 JPEG, %3 KB")
                                      .arg(c.out.width())
                                      .arg(c.out.height())
                                      .arg(a.fileSize / 1024));
        // The thumbnail map is keyed by attachment id and holds the same base64 string as the
        // attachment.
        EXPECT_EQ(vm->pendingImageThumbnails().value(a.id), *a.thumbnailBase64);
    }
}

TEST_F(AttachmentTest, TransparentAreasBecomeWhite)
{
    // A fully transparent image: JPEG has no alpha, and the centre pixel must come out near white,
    // with a grey level above 240 to allow for compression noise.
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    vm->addImageAttachment(encoded(image, "PNG"), "clear.png");
    ASSERT_TRUE(settle());
    const QImage jpeg = decodeBase64(*vm->pendingAttachments().first().base64);
    EXPECT_GT(qGray(jpeg.pixel(20, 20)), 240);
}

TEST_F(AttachmentTest, UndecodableImageFails)
{
    // A failed image stays in the list as its own failed entry instead of being dropped, and it
    // sets the shared error text.
    vm->addImageAttachment(QByteArray("not an image"), "x.jpg");
    ASSERT_TRUE(settle());
    ASSERT_EQ(vm->pendingAttachments().size(), 1);
    EXPECT_EQ(vm->pendingAttachments()[0].processingState, AttachmentProcessingState::failed);
    EXPECT_EQ(vm->attachmentError(), QStringLiteral("Failed to load image"));
    EXPECT_FALSE(vm->isProcessingAttachment());
}

TEST_F(AttachmentTest, DocumentsAreReadAsUtf8OrFailWithAReadableSentence)
{
    // Two UTF-8 bytes make one character, so the text is two characters long while fileSize
    // reports the three bytes read.
    vm->addDocumentAttachment(writeFile("a.txt", "h\xC3\xA9"), "a.txt");
    ASSERT_TRUE(settle());
    EXPECT_EQ(vm->pendingAttachments()[0].textContent, QStringLiteral("hé"));
    EXPECT_EQ(vm->pendingAttachments()[0].fileSize, 3);
    EXPECT_EQ(vm->pendingAttachments()[0].processingState, AttachmentProcessingState::completed);

    // The byte count is passed explicitly so the whole binary block after the PDF header is
    // written; these bytes do not read as UTF-8, and the error sentence names the file.
    vm->addDocumentAttachment(writeFile("b.pdf", QByteArray("%PDF-1.4\n\xE2\xE3\xCF\xD3\n", 14)), "b.pdf");
    ASSERT_TRUE(settle());
    EXPECT_EQ(vm->pendingAttachments()[1].processingState, AttachmentProcessingState::failed);
    ASSERT_TRUE(vm->attachmentError().has_value());
    EXPECT_TRUE(vm->attachmentError()->contains("b.pdf"));

    // A path that does not exist fails with a sentence that includes the system's reason.
    vm->addDocumentAttachment(dir.filePath("missing.txt"), "missing.txt");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(vm->attachmentError()->contains("no such file"));
}

// Only regular files are read: a pipe would block the app for ever, a
// device would never end, a folder has no text.
TEST_F(AttachmentTest, OnlyRegularFilesAreRead)
{
    const QString pipe = dir.filePath("pipe");
    // The FIFO has no writer, so a plain blocking read of it would never return.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString sources[] = {pipe, QStringLiteral("/dev/zero"), dir.path()};
    for (const QString& source : sources) {
        SCOPED_TRACE(source.toStdString());
        // Clearing before each source makes index 0 this attempt's entry and removes the previous
        // error.
        vm->clearPendingAttachments();
        vm->addDocumentAttachment(source, "picked.txt");
        ASSERT_TRUE(settle());
        EXPECT_EQ(vm->pendingAttachments()[0].processingState, AttachmentProcessingState::failed);
        // The sentence names the file by the display name passed in, not by the real path, so the
        // user sees the name they picked.
        EXPECT_EQ(vm->attachmentError(), QStringLiteral("The file \u201Cpicked.txt\u201D couldn\u2019t be opened."));
        vm->clearPendingAttachments();
        // The one-argument overload takes a path, and it must reject the same three non-regular
        // sources with the image error.
        vm->addImageAttachment(source);
        ASSERT_TRUE(settle());
        EXPECT_EQ(vm->attachmentError(), QStringLiteral("Failed to load image"));
    }
}

TEST_F(AttachmentTest, RemovingAndClearing)
{
    // Two failed images with a good document between them; removing the first failed one still
    // leaves a failed entry, so the error text remains.
    vm->addImageAttachment(QByteArray("bad"), "x.jpg");
    ASSERT_TRUE(settle());
    vm->addDocumentAttachment(writeFile("a.txt", "abc"), "a.txt");
    ASSERT_TRUE(settle());
    vm->addImageAttachment(QByteArray("bad"), "y.jpg");
    ASSERT_TRUE(settle());
    ASSERT_EQ(vm->pendingAttachments().size(), 3);
    vm->removePendingAttachment(vm->pendingAttachments()[0].id);  // one of several: error stays
    EXPECT_TRUE(vm->attachmentError().has_value());

    // Removed while it waits for its preparation: the result has nowhere to go.
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    vm->addImageAttachment(encoded(image, "PNG"), "late.png");
    // The id is taken while the entry is still processing, before any settle, so the removal below
    // races the background preparation.
    const QString late = vm->pendingAttachments().last().id;
    vm->removePendingAttachment(late);
    // Waiting until preparation ends shows that a result finishing after its entry was removed
    // neither brings the entry back nor stores a thumbnail.
    ASSERT_TRUE(settle());
    for (const auto& a : vm->pendingAttachments())
        EXPECT_NE(a.id, late);
    EXPECT_FALSE(vm->pendingImageThumbnails().contains(late));

    // Clearing resets the error and the processing flag as well as the list.
    vm->clearPendingAttachments();
    EXPECT_TRUE(vm->pendingAttachments().isEmpty());
    EXPECT_FALSE(vm->attachmentError().has_value());
    EXPECT_FALSE(vm->isProcessingAttachment());
}

TEST_F(AttachmentTest, TappedImageOpensTheViewerOnEveryImageOfTheConversation)
{
    // Only image attachments that carry base64 data can be viewed; "gone" has a thumbnail but no
    // data, so the viewer skips it.
    const auto makeImage = [](const char* id, bool withData) {
        Attachment a;
        a.id = QString::fromLatin1(id);
        a.type = AttachmentType::image;
        a.fileName = QStringLiteral("%1.jpg").arg(id);
        if (withData)
            a.base64 = QStringLiteral("AAAA");
        a.thumbnailBase64 = QStringLiteral("AAAA");
        return a;
    };
    Attachment doc;
    doc.id = QStringLiteral("doc");
    doc.type = AttachmentType::document;
    Chat chat;
    chat.id = QStringLiteral("8264999999999_images");
    // Three messages; the document and the image without data in the second message drop out,
    // which leaves a, b, c and d in conversation order.
    for (const auto& attachments : {QList<Attachment>{makeImage("a", true)},
                                    QList<Attachment>{makeImage("b", true), doc, makeImage("gone", false)},
                                    QList<Attachment>{makeImage("c", true), makeImage("d", true)}}) {
        Message m;
        m.attachments = attachments;
        chat.messages.append(m);
    }
    vm->selectChat(chat);

    vm->openImageViewerForAttachment("d");  // the second image of the third message
    ASSERT_TRUE(vm->showImageViewer());
    QStringList ids;
    for (const auto& a : vm->imageViewerImages())
        ids << a.id;
    EXPECT_EQ(ids, (QStringList{"a", "b", "c", "d"}));
    // "d" is the fourth viewable image across all messages, so its index is 3, not its place
    // within its own message.
    EXPECT_EQ(vm->imageViewerIndex(), 3);

    // Closes the viewer so that the two checks below see only the effect of the failed open calls.
    vm->setShowImageViewer(false);
    vm->openImageViewerForAttachment("gone");  // shown as a thumbnail, but has no data
    EXPECT_FALSE(vm->showImageViewer());
    vm->openImageViewerForAttachment("doc");
    EXPECT_FALSE(vm->showImageViewer());
}
