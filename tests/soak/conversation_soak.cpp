// Conversations made, answered, renamed and deleted over and over through the
// real controller against the in-process demo service: what a long session of
// a person tidying their list does. Not a test run by CTest; scripts/soak
// runs it and prints what it reports.
//
//   soak_conversations [COUNT]   (default 200)
//
// Each round makes a conversation and sends it a prompt of a mixed set (plain
// answers, reasoning, search, faults). Some rounds delete or leave the
// conversation while its answer arrives, some rename it while its title is
// being asked for; half of the finished ones are deleted at once, the rest at
// the end. After every round: nothing loading, nothing streaming, the list as
// expected, user titles kept. Exits 1 at the first broken promise.
#include "support/DemoControllerEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <set>

using namespace quorvel;

namespace {

// The resident size once the allocator has handed back what it holds free,
// so that memory given back shows.
long residentKilobytes()
{
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The bytes of heap in use, free blocks not counted.
long heapKilobytes()
{
    return long(mallinfo2().uordblks / 1024);
}

[[noreturn]] void broken(int round, const char* what)
{
    std::fprintf(stderr, "soak_conversations: round %d: %s\n", round, what);
    std::exit(1);
}

const Chat* findChat(const ChatViewModel& vm, const QString& id)
{
    const auto it = std::find_if(vm.chats().cbegin(), vm.chats().cend(), [&](const Chat& c) { return c.id == id; });
    return it == vm.chats().cend() ? nullptr : &*it;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    test::DemoControllerEnvironment env;
    if (!env.start())
        broken(0, "the demo service did not start");
    auto vm = env.makeController();

    const char* prompts[] = {"hello", "#reasoning why is the sky blue", "#search berlin", "#table planets",
                             "#code quicksort", "#long 3", "#fail 500", "#fail drop", "#fail error-event",
                             "#math euler"};
    std::set<QString> kept;         // conversations left for the end, with their user titles
    const auto idle = [&] {
        return test::waitUntil([&] { return !vm->isLoading() && vm->titleRequestsInFlight() == 0; }, 60000);
    };
    const auto checkSettled = [&](int round) {
        if (vm->isLoading())
            broken(round, "still loading");
        for (const Chat& c : vm->chats()) {
            if (c.hasActiveStream)
                broken(round, "a conversation still has an active stream");
            for (const Message& m : c.messages)
                if (m.isStreaming)
                    broken(round, "a message is still streaming");
        }
    };

    QElapsedTimer clock;
    clock.start();
    long rssAtQuarter = 0;
    long heapAtQuarter = 0;
    qint64 msAtQuarter = 0;
    for (int round = 0; round < count; ++round) {
        vm->createNewChat(std::nullopt, std::nullopt, false);
        const QString id = vm->currentChatId();
        vm->sendMessage(QString::fromLatin1(prompts[round % std::size(prompts)]) + QStringLiteral(" %1").arg(round));
        const QString title = QStringLiteral("Soak %1").arg(round);

        switch (round % 5) {
        case 1:  // deleted while its answer arrives
            test::waitUntil([&] { return vm->currentChat() && vm->currentChat()->messages.size() == 2; }, 10000);
            vm->deleteChat(id);
            if (vm->isLoading())
                broken(round, "deleting the answering conversation left it loading");
            break;
        case 2:  // left for another conversation while its answer arrives, then renamed
            vm->createNewChat(std::nullopt, std::nullopt, false);
            if (vm->isLoading())
                broken(round, "leaving the answering conversation left it loading");
            vm->updateChatTitle(id, title);
            break;
        default:  // answered, then renamed at once (its title may still be asked for)
            if (!test::waitUntil([&] { return !vm->isLoading(); }, 60000))
                broken(round, "the answer never ended");
            vm->updateChatTitle(id, title);
            break;
        }
        if (!idle())
            broken(round, "title requests never ended");
        checkSettled(round);
        env.service.clearRequests();  // the service shares the process: only the app's memory is counted

        if (const Chat* c = findChat(*vm, id)) {
            if (round % 5 != 1 && c->title != title)
                broken(round, "the user's title was not kept");
            if (round % 2 == 0) {
                vm->deleteChat(id);
                if (findChat(*vm, id))
                    broken(round, "a deleted conversation is still listed");
            } else {
                kept.insert(id);
            }
        }
        // Blank conversations made along the way are not kept by the list.
        for (const QString& k : kept)
            if (!findChat(*vm, k))
                broken(round, "a kept conversation went missing");
        if (round + 1 == count / 4) {
            rssAtQuarter = residentKilobytes();
            heapAtQuarter = heapKilobytes();
            msAtQuarter = clock.elapsed();
        }
    }
    const long rssAtEnd = residentKilobytes();
    const long heapAtEnd = heapKilobytes();
    const qint64 msAtEnd = clock.elapsed();

    for (const QString& k : kept)
        vm->deleteChat(k);
    idle();
    checkSettled(count);
    for (const Chat& c : vm->chats())
        if (!c.isBlankChat())
            broken(count, "a conversation with messages is left after deleting them all");
    // Objects given up with deleteLater go when the loop gets back to them;
    // this driver has no outer loop, so it lets them go here. Then nothing
    // of any answer may be left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!vm->children().isEmpty())
        broken(count, "the controller still holds objects of finished answers");
    const long rssAfterDeleting = residentKilobytes();
    const long heapAfterDeleting = heapKilobytes();

    const int later = count - count / 4;
    std::printf("conversations: %d made, answered, renamed and deleted (%zu kept until the end)\n", count,
                kept.size());
    std::printf("time: %.1f ms per conversation over the first quarter, %.1f ms over the rest\n",
                double(msAtQuarter) / std::max(1, count / 4), double(msAtEnd - msAtQuarter) / std::max(1, later));
    std::printf("memory: %ld KB after a quarter, %ld KB at the end (%.1f KB per further conversation), "
                "%ld KB after deleting them all\n",
                rssAtQuarter, rssAtEnd, double(rssAtEnd - rssAtQuarter) / std::max(1, later), rssAfterDeleting);
    std::printf("heap in use: %ld KB after a quarter, %ld KB at the end, %ld KB after deleting them all\n",
                heapAtQuarter, heapAtEnd, heapAfterDeleting);
    return 0;
}
