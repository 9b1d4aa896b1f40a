plotwyn_core_test(test_screen terminal/ScreenTest.cpp)
plotwyn_core_test(test_esc terminal/EscTest.cpp)
