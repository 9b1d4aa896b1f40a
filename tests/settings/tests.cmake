plotwyn_core_test(test_config settings/ConfigTest.cpp)
