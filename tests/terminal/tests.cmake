plotwyn_core_test(test_screen terminal/ScreenTest.cpp)
