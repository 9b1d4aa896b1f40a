plotwyn_core_test(test_keyboard input/KeyboardTest.cpp)
