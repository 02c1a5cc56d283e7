/*
 * Checks the error value type: its null state, its texts, a nested cause and the conversion from a
 * C++ exception. An error carries a domain and a code, and the optional texts and underlying error
 * add to them.
 */
#include "platform/core/Error.h"

#include <gtest/gtest.h>

#include <stdexcept>

using platform::Error;

TEST(Error, NullAndDescriptions)
{
    Error none;
    EXPECT_TRUE(none.isNull());
    EXPECT_FALSE(static_cast<bool>(none));

    Error error = Error::make(QStringLiteral("Library Manager"), 10001, QStringLiteral("Saving failed."),
                              QStringLiteral("The disk is full."));
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Saving failed."));
    EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("The disk is full."));
    // The one-line form quotes the description but leaves out the failure reason.
    EXPECT_EQ(error.description(), QStringLiteral("Error Domain=Library Manager Code=10001 \"Saving failed.\""));

    Error bare(QStringLiteral("Tag"), 1000);
    EXPECT_FALSE(bare.localizedDescription().isEmpty()) << "an error without text still says something";
}

TEST(Error, UnderlyingErrorAndException)
{
    Error outer(QStringLiteral("Outer"), 1);
    outer.setUnderlyingError(Error::make(QStringLiteral("Inner"), 2, QStringLiteral("inner text")));
    // Stops the test here if no cause is stored, because the next line dereferences the pointer.
    ASSERT_NE(outer.underlyingError(), nullptr);
    EXPECT_EQ(outer.underlyingError()->domain(), QStringLiteral("Inner"));

    const Error copy = outer;
    // A copy must carry the nested error along.
    EXPECT_EQ(copy.underlyingError()->localizedDescription(), QStringLiteral("inner text"));

    const Error fromThrow = Error::fromException(std::runtime_error("disk vanished"));
    EXPECT_EQ(fromThrow.localizedDescription(), QStringLiteral("disk vanished"));
}
