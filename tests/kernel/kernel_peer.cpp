// A second process for the kernel tests. Commands:
//   event NAME          create the event, print "created <last error>", hold it
//   exists NAME         print "exists 1" or "exists 0"
//   mutex NAME          own the mutex, print "owned", hold it
//   trymutex NAME MS    wait MS for the mutex, print "owned" or "timeout"
//   block NAME VALUE    create the 4-byte block, print "existed <0|1> <old value>",
//                       store VALUE, hold it
// Every holding command prints "ready" and lets go when standard input ends.

#include "base/bytes.h"
#include "platform/kernel/event.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/named_mutex.h"
#include "platform/kernel/shared_block.h"
#include "platform/kernel/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void HoldUntilInputEnds() {
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
    }
}

} // namespace

int main(int argc, char** argv) {
    using namespace quillet;
    if (argc < 3)
        return 2;
    const std::string command = argv[1];
    const std::u16string name = FromUtf8(argv[2]);
    if (command == "event") {
        auto event = Event::Create(false, false, name);
        std::printf("created %u\n", GetLastError());
        HoldUntilInputEnds();
        return event ? 0 : 1;
    }
    if (command == "exists") {
        std::printf("exists %d\n", Event::Exists(name) ? 1 : 0);
        return 0;
    }
    if (command == "mutex" || command == "trymutex") {
        auto mutex = NamedMutex::Create(name);
        if (!mutex)
            return 1;
        const std::uint32_t timeout =
            command == "mutex" ? kInfinite : static_cast<std::uint32_t>(std::atoi(argv[3]));
        const WaitResult r = mutex->Wait(timeout);
        std::printf("%s\n", r == WaitResult::Signaled ? "owned" : "timeout");
        std::fflush(stdout);
        if (command == "mutex")
            HoldUntilInputEnds();
        return 0;
    }
    if (command == "block" && argc >= 4) {
        auto block = SharedBlock::Create(name, 4);
        if (!block)
            return 1;
        std::printf("existed %d %u\n", block->Existed() ? 1 : 0, LoadLe32(block->Bytes().data()));
        StoreLe32(block->Bytes().data(),
                  static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));
        HoldUntilInputEnds();
        return 0;
    }
    return 2;
}
