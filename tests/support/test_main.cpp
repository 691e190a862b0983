/*
 * Entry point for GoogleTest programs that sets up the environment before GoogleTest starts.
 */
#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

int main(int argc, char** argv) {
    orvo::test::prepareEnvironment();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
