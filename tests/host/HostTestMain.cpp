// The one main() of test_host (this folder's test program links no gtest_main).
// The tests start their own X servers and programs; nothing here needs an
// application object.

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
