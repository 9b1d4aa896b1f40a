plotwyn_core_test(test_link link/LinkTest.cpp)
