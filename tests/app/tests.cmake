plotwyn_app_test(test_app app/MainWindowTest.cpp app/StatusTextTest.cpp)
plotwyn_app_test(test_app_wiring app/WindowKeysTest.cpp app/WindowSettingsTest.cpp)
