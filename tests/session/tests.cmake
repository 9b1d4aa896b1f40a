plotwyn_core_test(test_session session/SessionTest.cpp session/ReceivePumpTest.cpp)
