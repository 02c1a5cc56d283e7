/*
 * Posts notifications straight through a center and by way of a queue, then counts or collects
 * what the observers received. The first two tests check which registrations a post matches and
 * how removals take effect, also in the middle of a post. The last one fills a queue, lets the Qt
 * event loop run and checks how many notifications remain after coalescing and in which order they
 * arrive.
 */
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationQueue.h"
#include "platform/core/Object.h"

#include "tests/support/TestHelpers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace platform;

TEST(NotificationCenter, MatchesByNameAndObjectAndRemovesByObserver)
{
    NotificationCenter center;
    Object sender;
    Object other;
    int anyName = 0, byName = 0, byNameAndObject = 0;
    // Only the addresses of these ints matter, as observer identities; their values are never set
    // or read.
    int token1, token2, token3;
    center.addObserver(&token1, QString(), nullptr, [&](const Notification&) { ++anyName; });
    center.addObserver(&token2, QStringLiteral("A"), nullptr, [&](const Notification&) { ++byName; });
    center.addObserver(&token3, QStringLiteral("A"), &sender, [&](const Notification& n) {
        EXPECT_EQ(n.object, &sender);
        EXPECT_EQ(n.userInfo.value(QStringLiteral("k")), QVariant(1));
        ++byNameAndObject;
    });

    center.postNotificationName(QStringLiteral("A"), &sender, { { QStringLiteral("k"), 1 } });
    center.postNotificationName(QStringLiteral("A"), &other, { { QStringLiteral("k"), 1 } });
    // Three posts reach the catch-all, two carry the name A, and only the first pairs A with
    // &sender: 3, 2 and 1.
    center.postNotificationName(QStringLiteral("B"), &sender);
    EXPECT_EQ(anyName, 3);
    EXPECT_EQ(byName, 2);
    EXPECT_EQ(byNameAndObject, 1);

    center.removeObserver(&token2);
    center.removeObserver(&token1, QStringLiteral("nothing"));
    center.postNotificationName(QStringLiteral("A"), &sender, { { QStringLiteral("k"), 1 } });
    EXPECT_EQ(anyName, 4) << "removing a registration it does not have leaves the observer registered";
    EXPECT_EQ(byName, 2);
}

TEST(NotificationCenter, ObserverRemovedDuringPostingIsNotCalled)
{
    NotificationCenter center;
    int first = 0, second = 0;
    int a, b;
    center.addObserver(&a, QStringLiteral("N"), nullptr, [&](const Notification&) {
        ++first;
        // Runs while the same post is still under way, so the post has to honour a removal made
        // after it began. The check relies on a being called before b.
        center.removeObserver(&b);
    });
    center.addObserver(&b, QStringLiteral("N"), nullptr, [&](const Notification&) { ++second; });
    center.postNotificationName(QStringLiteral("N"));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST(NotificationQueue, CoalescedNotificationIsDeliveredOncePerPass)
{
    NotificationCenter center;
    NotificationQueue queue(center);
    Object group;
    Object otherGroup;
    QList<Notification> delivered;
    int token;
    center.addObserver(&token, QString(), nullptr, [&](const Notification& n) {
        delivered.append(n);
        // Queued while the queue delivers: waits for the next pass.
        if (delivered.size() == 1)
            queue.enqueueNotification({ QStringLiteral("Again"), nullptr, {} },
                                      NotificationQueue::PostingStyle::ASAP);
    });

    // Five requests with the same name and object should shrink to one, while the one for
    // otherGroup differs in object and stays apart.
    for (int i = 0; i < 5; ++i)
        queue.enqueueNotification({ QStringLiteral("ItemsDidChange"), &group, {} },
                                  NotificationQueue::PostingStyle::ASAP);
    queue.enqueueNotification({ QStringLiteral("ItemsDidChange"), &otherGroup, {} },
                              NotificationQueue::PostingStyle::ASAP);
    // These two differ only in object, so coalescing on the name merges them. Two ASAP deliveries
    // and this one make the 3 expected below.
    queue.enqueueNotification({ QStringLiteral("ByName"), &group, {} }, NotificationQueue::PostingStyle::WhenIdle,
                              NotificationQueue::CoalescingOnName);
    queue.enqueueNotification({ QStringLiteral("ByName"), &otherGroup, {} },
                              NotificationQueue::PostingStyle::WhenIdle, NotificationQueue::CoalescingOnName);
    EXPECT_TRUE(delivered.isEmpty()) << "nothing is posted before the event loop runs";

    QCoreApplication::processEvents();
    ASSERT_EQ(delivered.size(), 3);
    EXPECT_EQ(delivered[0].object, &group);
    EXPECT_EQ(delivered[1].object, &otherGroup);
    EXPECT_EQ(delivered[2].name, QStringLiteral("ByName"));

    EXPECT_TRUE(test::runUntil([&] { return delivered.size() == 4; }, 30000));
    EXPECT_EQ(delivered[3].name, QStringLiteral("Again"));
    // Keeps the loop turning a little longer to show that no merged duplicate arrives late.
    test::runFor(20);
    EXPECT_EQ(delivered.size(), 4);
}
