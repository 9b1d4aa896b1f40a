plotwyn_app_test(test_app app/MainWindowTest.cpp app/StatusTextTest.cpp)
