/*
 * Runs the linked GoogleTest cases under one shared QApplication.
 */
#include "tests/support/TestEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    test::setUpTestEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest has already taken its own flags out of argv.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
