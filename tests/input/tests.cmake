plotwyn_core_test(test_keyboard input/KeyboardTest.cpp)
plotwyn_core_test(test_input input/MouseTest.cpp input/HotKeysTest.cpp input/CommandMenuTest.cpp)
