plotwyn_core_test(test_link serial/LinkTest.cpp)
