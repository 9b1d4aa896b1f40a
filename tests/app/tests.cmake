plotwyn_app_test(test_app app/MainWindowTest.cpp app/StatusTextTest.cpp)
plotwyn_app_test(test_app_wiring app/WindowKeysTest.cpp app/WindowSettingsTest.cpp)
plotwyn_app_test(test_e2e app/EndToEndTest.cpp)
target_link_libraries(test_e2e PRIVATE util)
