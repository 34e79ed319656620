#include "app/ui/single_instance.h"
#include "run_program.h"
#include "view_fixture.h"

#include <QLocalServer>
#include <gtest/gtest.h>

#ifndef QUILLET_SECOND_INSTANCE
#error "QUILLET_SECOND_INSTANCE names the helper program"
#endif

namespace quillet::ui::testing {
namespace {

// Runs the second-start helper while this process keeps answering; its exit code.
int RunSecondStart() {
    return RunProgram(QStringLiteral(QUILLET_SECOND_INSTANCE), {}, 10000).code;
}

TEST(SingleInstance, ASecondStartRaisesTheFirstWindowAndEndsWithZero) {
    IsolatedFolders folders;
    SingleInstance first;
    ASSERT_EQ(first.Claim(QStringLiteral("Quillet v2.21")), InstanceClaim::First);
    int raised = 0;
    ASSERT_TRUE(first.Listen(QStringLiteral("Quillet v2.21"), [&] { ++raised; }));
    EXPECT_EQ(RunSecondStart(), 0);
    EXPECT_EQ(raised, 1);
}

TEST(SingleInstance, AnEventHeldWithoutAWindowLetsTheStartGoOn) {
    IsolatedFolders folders;
    // As a command-line capture holds it: the event, but nobody listening.
    SingleInstance holder;
    ASSERT_EQ(holder.Claim(QStringLiteral("Quillet v2.21")), InstanceClaim::First);
    EXPECT_EQ(RunSecondStart(), 3);
}

TEST(SingleInstance, AWindowWithAnotherTitleDoesNotCount) {
    IsolatedFolders folders;
    SingleInstance first;
    ASSERT_EQ(first.Claim(QStringLiteral("Quillet v2.21")), InstanceClaim::First);
    ASSERT_TRUE(first.Listen(QStringLiteral("Something else"), [] {}));
    EXPECT_EQ(RunSecondStart(), 3);
}

TEST(SingleInstance, AWindowTooBusyToAnswerStillEndsTheSecondStart) {
    IsolatedFolders folders;
    SingleInstance first;
    ASSERT_EQ(first.Claim(QStringLiteral("Quillet v2.21")), InstanceClaim::First);
    // Takes connections, never answers: as a window in the middle of a long wait.
    QLocalServer busy;
    ASSERT_TRUE(busy.listen(SingleInstance::SocketPath()));
    EXPECT_EQ(RunSecondStart(), 6);
}

TEST(SingleInstance, ALaterListenLeavesTheRunningInstancesSocketAlone) {
    IsolatedFolders folders;
    SingleInstance first;
    ASSERT_EQ(first.Claim(QStringLiteral("Quillet v2.21")), InstanceClaim::First);
    int raised = 0;
    ASSERT_TRUE(first.Listen(QStringLiteral("Quillet v2.21"), [&] { ++raised; }));
    // A start that gave up waiting for the answer must not take the socket over.
    SingleInstance later;
    EXPECT_FALSE(later.Listen(QStringLiteral("Quillet v2.21"), [] {}));
    EXPECT_EQ(RunSecondStart(), 0);
    EXPECT_EQ(raised, 1);
}

TEST(SingleInstance, AloneTheStartIsTheFirst) {
    IsolatedFolders folders;
    EXPECT_EQ(RunSecondStart(), 4);
}

} // namespace
} // namespace quillet::ui::testing
