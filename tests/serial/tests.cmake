plotwyn_core_test(test_serial_link serial/SerialLinkTest.cpp serial/PortDiscoveryTest.cpp
                  serial/PortDoctorTest.cpp serial/LineTest.cpp)
target_link_libraries(test_serial_link PRIVATE plotwyn-platform util)

# Widget tests of the connect dialog and the window's side of the line.
plotwyn_app_test(test_serial_ui app/ConnectDialogTest.cpp app/ErrorBoxTest.cpp
                 app/SerialWiringTest.cpp)
