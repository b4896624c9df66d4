/*
 * Initializes the host application, then Google Test, then runs all tests.
 */
#include "host/application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ivo::TApplication::Initialize(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
