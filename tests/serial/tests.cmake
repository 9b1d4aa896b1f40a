plotwyn_core_test(test_serial_link serial/SerialLinkTest.cpp serial/PortDiscoveryTest.cpp
                  serial/PortDoctorTest.cpp serial/LineTest.cpp serial/PortLockTest.cpp
                  serial/LineRateTest.cpp)
target_link_libraries(test_serial_link PRIVATE plotwyn-platform util)
# The transfer tool opens ports the same way; its refusal of a held port is checked too.
add_dependencies(test_serial_link plotwyn64-xmodem)
target_compile_definitions(test_serial_link PRIVATE
                           PLOTWYN_XMODEM_TOOL="$<TARGET_FILE:plotwyn64-xmodem>")

# Widget tests of the connect dialog and the window's side of the line.
plotwyn_app_test(test_serial_ui app/ConnectDialogTest.cpp app/ErrorBoxTest.cpp
                 app/SerialWiringTest.cpp)
