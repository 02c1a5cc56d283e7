/*
 * Checks that the list of sound file types holds both the mp3 identifier and a set of older names,
 * leaves out the mp4 type and repeats nothing.
 */
#include "util/MovieExtensions.h"

#include "platform/data/FileTypes.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(MovieExtensions, SoundTypesHoldTheKnownAudioTypesAndTheOlderNames)
{
    const QStringList types = HSExtensions::soundFileTypes();
    const QString mp3 = platform::FileTypes::identifierForExtension(QStringLiteral("mp3"));
    ASSERT_FALSE(mp3.isEmpty());
    EXPECT_TRUE(types.contains(mp3));
    EXPECT_FALSE(types.contains(platform::FileTypes::identifierForExtension(QStringLiteral("mp4"))));
    // The single quotes and the space in 'M4A ' are part of the name.
    for (const char* name : { "aac", "'M4A '", "midi", "'CDDA'" })
        EXPECT_TRUE(types.contains(QString::fromLatin1(name))) << name;
    EXPECT_EQ(types.last(), QStringLiteral("m4b"));
    EXPECT_EQ(QSet<QString>(types.begin(), types.end()).size(), types.size());
}
