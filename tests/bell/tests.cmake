plotwyn_core_test(test_bell bell/ToneTest.cpp bell/CheckThreadTest.cpp)
plotwyn_core_test(test_bell_alsa bell/AlsaToneTest.cpp)
target_link_libraries(test_bell_alsa PRIVATE plotwyn-platform)
