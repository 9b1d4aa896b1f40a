plotwyn_core_test(test_station station/ErrorReportsTest.cpp station/StationTest.cpp)
target_link_libraries(test_station PRIVATE plotwyn-platform util)
